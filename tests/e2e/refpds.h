#pragma once
// The reference PDS that the test command starts (FP_TEST_PDS,
// FP_TEST_PDS_ADMIN_PASSWORD), and small helpers to make accounts on it.

#include <string>

#include <nlohmann/json.hpp>

#include "pds/publisher.h"

namespace e2e {

std::string PdsUrl();
std::string AdminPassword();

// A handle that no other test of this run uses: label of at most 18
// characters under the PDS's ".test" domain.
std::string UniqueHandle(const std::string& stem);

// Creates an account with a fresh invite code; aborts the test on failure.
pds::PDSSession MakeAccount(const pds::Publisher& publisher, const std::string& handle,
                            const std::string& password);

// GET of an XRPC query on the PDS, parsed; aborts on failure.
nlohmann::json Query(const std::string& nsid_and_query);

}  // namespace e2e
