#pragma once
// The admin API handlers. Each reads its query parameters, calls the
// service, and writes one reply.

#include <httplib.h>

#include "api/query.h"
#include "publish/service.h"

namespace api {

// The client of one request that talks to a PDS: on the PDS its pds
// parameter names, else the configured one.
pds::Publisher RequestPublisher(const PublisherService& s, const QueryParams& p);

using Handler = void (*)(PublisherService& service, const QueryParams& params,
                         httplib::Response& res);

// Feed status.
void handleEnablePublish(PublisherService& s, const QueryParams& p, httplib::Response& res);
void handleDisablePublish(PublisherService& s, const QueryParams& p, httplib::Response& res);
void handleSetPublishStatus(PublisherService& s, const QueryParams& p, httplib::Response& res);

// Feed listings.
void handlePublishEnabled(PublisherService& s, const QueryParams& p, httplib::Response& res);
void handlePublishDenied(PublisherService& s, const QueryParams& p, httplib::Response& res);
void handlePublishCandidates(PublisherService& s, const QueryParams& p, httplib::Response& res);
void handleUnpublishedItems(PublisherService& s, const QueryParams& p, httplib::Response& res);

// Accounts, profiles and maintenance.
void handleDeriveHandle(PublisherService& s, const QueryParams& p, httplib::Response& res);
void handlePublishFeed(PublisherService& s, const QueryParams& p, httplib::Response& res);
void handlePublishFeedFull(PublisherService& s, const QueryParams& p, httplib::Response& res);
void handleResetAllPublishing(PublisherService& s, const QueryParams& p, httplib::Response& res);
void handleTestPublish(PublisherService& s, const QueryParams& p, httplib::Response& res);
void handleCreateAccount(PublisherService& s, const QueryParams& p, httplib::Response& res);
void handleUpdateProfile(PublisherService& s, const QueryParams& p, httplib::Response& res);
void handleRefreshProfiles(PublisherService& s, const QueryParams& p, httplib::Response& res);

}  // namespace api
