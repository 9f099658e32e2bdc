// thumbnail and preview. Their answers (data URLs of up to a few MiB) are escaped
// as JSON after the lock is released.
#include "app/command_arguments.h"
#include "app/command_bodies.h"
#include "app/layer.h"
#include "base/json_writer.h"
#include "library/thumbnail.h"

namespace mv::app {
namespace {

DeferredOutcome url_or_null(Result<std::optional<std::string>> answer) {
  auto url_or_nothing = MV_TRY(std::move(answer));
  return [url = std::move(url_or_nothing)]() -> JsonText {
    if (!url) return "null";
    JsonText out;
    out.reserve(json_out::string_size(*url));
    json_out::string(out, *url);
    return out;
  };
}

}  // namespace

DeferredOutcome cmd_thumbnail(OpenVault& vault, CommandArgs& args, Watch& watch) {
  return url_or_null(thumbnail(vault, args.text(arg::id).view(), watch));
}

DeferredOutcome cmd_preview(OpenVault& vault, CommandArgs& args, Watch& watch) {
  return url_or_null(preview(vault, args.text(arg::id).view(), watch));
}

}  // namespace mv::app
