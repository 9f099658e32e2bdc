#pragma once
// The page's command channel: messages from `window.marrowvale` arrive on the
// main thread, command bodies run on the dispatcher's workers, and every answer
// goes back to the page from the main thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "app/session.h"
#include "host/dialogs.h"
#include "host/layer.h"
#include "host/lock_traffic.h"
#include "host/raw_paths.h"

namespace mv::host {

class PageBridge {
 public:
  PageBridge(Session& session, Dialogs& dialogs, RawPaths& raw_paths)
      : session_(session), dialogs_(dialogs), raw_paths_(raw_paths) {}
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // Adds the page script and the message handler. `page_origin` limits the
  // script to the app's own page.
  void install(WebKitUserContentManager* content, const char* page_origin);
  // The view whose page may send messages; until then none is accepted.
  void attach(WebKitWebView* view);
  ~PageBridge();

  // Called on the main thread once a successful `lock` has been answered and
  // no other command of the page is waiting for its answer, unless a key the
  // page sent meanwhile opened the vault again.
  void after_lock(std::function<void()> then) { traffic_->after_lock = std::move(then); }
  // How many times the page has sent a key that opens the vault so far.
  std::uint64_t keys_sent() const { return keys_sent_; }

  // Locks as the page's own Lock does, the page's replacement included.
  // `done` runs on the main thread with whether the vault is locked.
  void lock(std::function<void(bool locked)> done);
  // Whether the vault is open, as the answers of the page's commands tell.
  bool unlocked() const { return traffic_->unlocked; }
  // Commands still running and dialogs still open: the user is not away.
  int busy() const { return traffic_->in_flight + traffic_->dialogs_open; }
  // Runs on the main thread after every change of unlocked() or busy().
  void on_change(std::function<void()> changed) { traffic_->changed = std::move(changed); }

  // Messages about the window rather than the vault; `answer` takes the
  // JSON value to give back.
  using Answer = std::function<void(std::string json_value)>;
  using HostOp = std::function<void(const nlohmann::json& message, Answer answer)>;
  void host_op(std::string op, HostOp handler) { host_ops_[std::move(op)] = std::move(handler); }

 private:
  // Commands not yet answered and whether a lock succeeded meanwhile; shared
  // with the answers still on their way to the main loop. The session's own
  // count ends when an answer is handed to the main loop; this one ends when
  // the page has it, which is what replacing the page must wait for.
  struct Traffic : LockTraffic {
    int dialogs_open = 0;
    std::function<void()> after_lock;
    std::function<void()> changed;
    // The view whose page may send messages; cleared when it goes, so that
    // a progress report that arrives afterwards goes nowhere.
    WebKitWebView* view = nullptr;
  };
  // Reports the progress of the page's call `id` to the page, from any thread.
  static Watch::Report progress_to_page(std::shared_ptr<Traffic> traffic, std::uint64_t id);
  static void settle(Traffic& traffic, bool locked, bool unlocked);

  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  void handle(char* text, WebKitScriptMessageReply* reply, JSCContext* context);

  Session& session_;
  Dialogs& dialogs_;
  RawPaths& raw_paths_;
  std::string page_origin_;
  std::shared_ptr<Traffic> traffic_ = std::make_shared<Traffic>();
  std::uint64_t keys_sent_ = 0;
  std::map<std::string, HostOp, std::less<>> host_ops_;
};

}  // namespace mv::host
