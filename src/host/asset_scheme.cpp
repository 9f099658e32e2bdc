/*
 * Answers WebKit's requests for the app's own addresses out of the embedded assets. Once
 * register_asset_scheme has hooked serve to a web context, which must happen before the page loads
 * there, a request goes from path to asset to unpacked bytes, and back to WebKit as a stream with
 * its headers. An unknown path and an asset that does not unpack end in the same not-found error.
 */
#include "host/asset_scheme.h"

#include <memory>
#include <string>
#include <vector>

#include <libsoup/soup.h>

#include "host/embedded_assets.h"
#include "host/layer.h"

namespace mv::host {
namespace {

void finish_not_found(WebKitURISchemeRequest* request) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s is not part of the page",
                              webkit_uri_scheme_request_get_path(request));
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  const PageAsset* asset = find_page_asset(path);
  if (asset == nullptr) return finish_not_found(request);
  auto bytes = unpack(*asset);
  if (!bytes) return finish_not_found(request);

  // WebKit may read the stream after serve has returned, so the bytes move to the heap. The free
  // function gets the vector itself, not its data pointer, and deletes it with the last reference.
  auto* body = new std::vector<unsigned char>(std::move(*bytes));
  GBytes* data = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::vector<unsigned char>*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);

  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(data)));
  const std::string content_type(asset->content_type);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);

  // The request, response and stream keep the references they need; these drop our own.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(data);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kScheme, serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // A secure origin of its own: 'self' in the policy names exactly the embedded assets.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
}

}  // namespace mv::host
