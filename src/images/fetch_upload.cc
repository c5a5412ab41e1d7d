#include "images/fetch_upload.h"

#include "images/thumbnail.h"
#include "images/upgrade_url.h"
#include "pds/blob.h"
#include "text/case.h"

namespace images {

std::string ImageMimeType(const std::string& content_type, const std::string& url) {
  if (!content_type.empty()) return content_type;
  const std::string lower = text::ToLower(url);
  if (lower.ends_with(".png")) return "image/png";
  if (lower.ends_with(".gif")) return "image/gif";
  if (lower.ends_with(".webp")) return "image/webp";
  return "image/jpeg";
}

net::HttpClient ImageClient(const pds::Publisher& publisher) {
  net::ClientOptions options = publisher.http_client().options();
  options.max_body_bytes = kImageReadLimit;
  options.cut_long_body = true;
  return net::HttpClient(options);
}

std::optional<ImageUploadResult> fetchAndUploadImageWithDimensions(
    const pds::Publisher& publisher, const pds::PDSSession& session, const std::string& imageURL) {
  const std::string url = upgradeImageURL(imageURL);
  net::Request request;
  request.url = url;
  auto answer = ImageClient(publisher).Do(request);
  if (!answer || answer->status != 200) return std::nullopt;

  std::string mime = ImageMimeType(answer->HeaderValue("Content-Type"), url);
  if (!mime.starts_with("image/") || answer->body.empty()) return std::nullopt;

  auto fitted = FitImage(std::move(answer->body), std::move(mime));
  if (!fitted) return std::nullopt;
  auto blob = pds::UploadBlob(publisher, session, fitted->data, fitted->mime_type);
  if (!blob) return std::nullopt;
  return ImageUploadResult{*blob, fitted->width, fitted->height};
}

std::optional<pds::BlobRef> fetchAndUploadImage(const pds::Publisher& publisher,
                                                const pds::PDSSession& session,
                                                const std::string& imageURL) {
  auto result = fetchAndUploadImageWithDimensions(publisher, session, imageURL);
  if (!result) return std::nullopt;
  return result->Blob;
}

}  // namespace images
