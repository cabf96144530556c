#pragma once
// Every handler of a window (slot, event filter, show event) runs through this guard, so no
// exception ever unwinds through Qt: one that leaves the handler is shown once through the
// dialog service as "Erro: " + its message, and the window stays as it was. EAbort, the silent
// abort after a refusal that was already shown, ends the handler without a box.

#include <concepts>
#include <functional>
#include <utility>

#include "app/routines/dialog_service.h"

namespace ui {

// Runs `handler`; answers whether it ran to its end.
bool runGuarded(app::DialogService& dialogs, const std::function<void()>& handler);

// `handler` as a slot for connect() that runs guarded; it takes those of the signal's arguments
// that `handler` accepts.
template <class Handler>
class GuardedSlot {
 public:
  GuardedSlot(app::DialogService& dialogs, Handler handler)
      : dialogs_(&dialogs), handler_(std::move(handler)) {}

  template <class... Arguments>
  requires std::invocable<const Handler&, Arguments...>
  void operator()(Arguments&&... arguments) const {
    runGuarded(*dialogs_, [&] { handler_(std::forward<Arguments>(arguments)...); });
  }

 private:
  app::DialogService* dialogs_;
  Handler handler_;
};

template <class Handler>
GuardedSlot<Handler> guarded(app::DialogService& dialogs, Handler handler) {
  return GuardedSlot<Handler>(dialogs, std::move(handler));
}

}  // namespace ui
