#pragma once
// Account provisioning on the PDS: invite codes, new accounts, and the
// directory account's follow of each new account.

#include <string>
#include <string_view>

#include "common/error.h"
#include "pds/publisher.h"

namespace pds {

// Makes an invite code good for use_count accounts (createInviteCode),
// authenticated with HTTP Basic "admin" and admin_password. Returns the
// answer's "code", "" when it has none. Fails with
// "create invite failed: <status text> - <body>" on any status but 200.
Result<std::string> CreateInviteCode(const Publisher& publisher, std::string_view admin_password,
                                     int use_count);

// Creates an account (createAccount) and returns its session. "handle",
// "email" and "password" are always sent, empty or not; "inviteCode" only
// when invite_code is not empty. Fails with
// "create account failed: <status text> - <body>" on any status but 200.
Result<PDSSession> CreateAccount(const Publisher& publisher, std::string_view handle,
                                 std::string_view email, std::string_view password,
                                 std::string_view invite_code);

// Has session's account follow target_did: one new app.bsky.graph.follow
// record dated now (UTC, whole seconds), whatever follows exist already.
// Fails with "follow failed: <status text> - <body>" on any status but 200.
Status FollowAccount(const Publisher& publisher, const PDSSession& session,
                     std::string_view target_did);

// Has the directory account follow target_did, on publisher's PDS. The
// directory's DIRECTORY_HANDLE and DIRECTORY_PASSWORD are read from the
// environment at every call; when either is empty nothing is sent and the
// call succeeds. A failed login fails with "directory login failed: <login
// error>"; a failed follow with FollowAccount's error.
Status FollowAsDirectory(const Publisher& publisher, std::string_view target_did);

}  // namespace pds
