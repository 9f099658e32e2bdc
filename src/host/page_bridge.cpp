#include "host/page_bridge.h"

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/command_table.h"
#include "app/session.h"
#include "base/json_writer.h"
#include "base/secure.h"
#include "host/layer.h"
#include "host/page_origin.h"
#include "host/page_script.h"

namespace mv::host {
namespace {

void on_main_loop(std::function<void()> work);

// A reply that WebKit keeps waiting for until the main thread answers it.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))),
        main_thread_(std::this_thread::get_id()) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  // Released on the main thread only, wherever the last holder lets go. The
  // engine's objects belong to it, and a worker that released the script
  // context would become one of the engine's threads: its collector stops
  // those with a signal, which writes the worker's registers (the keys its
  // last command passed through them) into its stack.
  ~PendingReply() {
    if (std::this_thread::get_id() == main_thread_) {
      release(reply_, context_);
    } else {
      on_main_loop([reply = reply_, context = context_] { release(reply, context); });
    }
  }

  // Safe from any thread: the answer is handed to the main loop, which never
  // waits for it. `done` runs there once the page has it.
  static void answer(std::shared_ptr<PendingReply> pending, std::string envelope,
                     std::function<void()> done = nullptr) {
    // The engine holds a text with any character past ASCII at two bytes a
    // character in every copy it makes on the way to the page, and the names
    // the page parses out of it too: a listing of 100,000 files with accented
    // names (13 MB of JSON) took the web process to 320 MiB; escaped, the same
    // listing peaks at 283 MiB. Escaping happens here, off the main loop.
    envelope = base::json_out::ascii_only(envelope);
    struct Answer {
      std::shared_ptr<PendingReply> pending;
      std::string envelope;
      std::function<void()> done;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          std::unique_ptr<Answer> a(static_cast<Answer*>(data));
          JSCValue* value = jsc_value_new_string(a->pending->context_, a->envelope.c_str());
          webkit_script_message_reply_return_value(a->pending->reply_, value);
          g_object_unref(value);
          if (a->done) a->done();
          return G_SOURCE_REMOVE;
        },
        new Answer{std::move(pending), std::move(envelope), std::move(done)}, nullptr);
  }

 private:
  static void release(WebKitScriptMessageReply* reply, JSCContext* context) {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::thread::id main_thread_;
};

// Runs `work` on the main loop, from any thread.
void on_main_loop(std::function<void()> work) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// The call id the page gave to hear a command's progress, if it gave one.
std::optional<std::uint64_t> progress_id(const nlohmann::json& message) {
  const auto it = message.find("progress");
  if (it == message.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

std::string string_member(const nlohmann::json& message, const char* name) {
  const auto it = message.find(name);
  return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

PageBridge::~PageBridge() { attach(nullptr); }

void PageBridge::attach(WebKitWebView* view) {
  auto& held = traffic_->view;
  if (held != nullptr) g_object_remove_weak_pointer(G_OBJECT(held), reinterpret_cast<gpointer*>(&held));
  held = view;
  if (held != nullptr) g_object_add_weak_pointer(G_OBJECT(held), reinterpret_cast<gpointer*>(&held));
}

Watch::Report PageBridge::progress_to_page(std::shared_ptr<Traffic> traffic, std::uint64_t id) {
  return [traffic = std::move(traffic), id](std::uint64_t done, std::uint64_t total) {
    // Handed to the main loop in order, and before the answer, which the
    // worker hands over after its last report.
    on_main_loop([traffic, id, done, total] {
      if (traffic->view == nullptr) return;
      const std::string script = std::string("window.") + kProgressHook + "?.(" + std::to_string(id) + "," +
                                 std::to_string(done) + "," + std::to_string(total) + ");";
      webkit_web_view_evaluate_javascript(traffic->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                          nullptr);
    });
  };
}

void PageBridge::install(WebKitUserContentManager* content, const char* page_origin) {
  page_origin_ = page_origin;
  const std::string pattern = std::string(page_origin) + "/*";
  const char* allow[] = {pattern.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(kPageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  g_signal_connect(content, "script-message-with-reply-received::marrowvale", G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler, nullptr);
}

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                gpointer self) {
  static_cast<PageBridge*>(self)->handle(jsc_value_to_string(message), reply, jsc_value_get_context(message));
  return TRUE;  // answered later, from the main thread
}

void PageBridge::handle(char* text, WebKitScriptMessageReply* reply, JSCContext* context) {
  auto pending = std::make_shared<PendingReply>(reply, context);
  // The handler is reachable from whatever document the view shows. Only the
  // app's own page may run commands or open dialogs.
  const char* uri = traffic_->view != nullptr ? webkit_web_view_get_uri(traffic_->view) : nullptr;
  if (uri == nullptr || !is_page_uri(uri, page_origin_)) {
    if (text != nullptr) {
      wipe(text, std::strlen(text));
      g_free(text);
    }
    return PendingReply::answer(std::move(pending),
                                err_envelope("refused: the message did not come from the app's page"));
  }
  auto message = parse_message(text, text != nullptr ? std::strlen(text) : 0);  // wiped: it may carry the user's key
  g_free(text);
  if (!message) return PendingReply::answer(std::move(pending), err_envelope(describe(message.error(), kPageWording)));

  const std::string op = string_member(*message, "op");
  if (op == "invoke") {
    auto request = take_request(*message);
    if (!request) {
      return PendingReply::answer(std::move(pending), err_envelope(describe(request.error(), kPageWording)));
    }
    auto& [cmd, args] = *request;
    const auto watched = progress_id(*message);
    raw_paths_.restore(args);
    // An unknown name has no traits: the session refuses it.
    const CommandSpec* command = find_command(cmd);
    const CommandTraits traits = command != nullptr ? command->traits : CommandTraits{};
    if (traits.opens_with_key) ++keys_sent_;
    const bool lock = traits.locks;
    const bool opens = traits.opens_with_key;
    ++traffic_->in_flight;
    auto report = watched ? progress_to_page(traffic_, *watched) : Watch::Report{};
    auto answer = [pending, lock, opens, traffic = traffic_](CommandOutcome outcome) mutable {
      const bool ok = outcome.has_value();
      PendingReply::answer(std::move(pending), envelope(outcome),
                           [traffic, lock, opens, ok] { settle(*traffic, lock && ok, opens && ok); });
    };
    session_.submit(cmd, std::move(args), std::move(answer), std::move(report));
    if (traffic_->changed) traffic_->changed();
    return;
  }
  if (const auto found = host_ops_.find(op); found != host_ops_.end()) {
    return found->second(*message, [pending](std::string value) { PendingReply::answer(pending, ok_envelope(value)); });
  }
  // An open dialog is the user at work, as a running command is.
  auto dialog_done = [pending, traffic = traffic_](std::string answer) {
    PendingReply::answer(pending, ok_envelope(answer), [traffic] {
      --traffic->dialogs_open;
      if (traffic->changed) traffic->changed();
    });
  };
  if (op == "open_files" || op == "save_file" || op == "choose_folder") ++traffic_->dialogs_open;
  if (op == "open_files") return dialogs_.open_files(string_member(*message, "title"), std::move(dialog_done));
  if (op == "save_file") {
    return dialogs_.save_file(string_member(*message, "title"), string_member(*message, "name"),
                              std::move(dialog_done));
  }
  if (op == "choose_folder") return dialogs_.choose_folder(string_member(*message, "title"), std::move(dialog_done));
  PendingReply::answer(std::move(pending), err_envelope("invalid message: unknown operation"));
}

void PageBridge::lock(std::function<void(bool locked)> done) {
  ++traffic_->in_flight;
  session_.submit("lock", nlohmann::json::object(),
                  [traffic = traffic_, done = std::move(done)](CommandOutcome outcome) mutable {
                    on_main_loop([traffic, done = std::move(done), ok = outcome.has_value()] {
                      settle(*traffic, ok, false);
                      if (done) done(ok);
                    });
                  });
  if (traffic_->changed) traffic_->changed();
}

void PageBridge::settle(Traffic& traffic, bool locked, bool unlocked) {
  if (traffic.settle(locked, unlocked) && traffic.after_lock) traffic.after_lock();
  if (traffic.changed) traffic.changed();
}

}  // namespace mv::host
