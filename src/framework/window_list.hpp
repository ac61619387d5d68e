#pragma once
// The windows a desktop backend made, shared between its event loop and the threads that look a
// window up by label. `W` has `definition().label` and `alive()`.
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace tovra::framework {

template <typename W>
class WindowList {
 public:
  void add(std::shared_ptr<W> window) {
    std::lock_guard lock(mutex_);
    windows_.push_back(std::move(window));
  }

  // The live window called `label`, or null. Windows are never removed from the list, so the
  // pointer stays valid as long as the list does.
  W* find(std::string_view label) const {
    std::lock_guard lock(mutex_);
    for (const auto& w : windows_)
      if (w->definition().label == label && w->alive()) return w.get();
    return nullptr;
  }

  // The live window called `label` as a pointer sharing `owner`'s lifetime (the windows live as
  // long as the application that owns the list), or null.
  template <typename Base, typename Owner>
  std::shared_ptr<Base> shared(std::string_view label, const std::shared_ptr<Owner>& owner) const {
    W* found = find(label);
    if (found == nullptr) return nullptr;
    return std::shared_ptr<Base>(owner, found);
  }

  // A copy to walk without the lock: a window's work may look another window up.
  std::vector<std::shared_ptr<W>> snapshot() const {
    std::lock_guard lock(mutex_);
    return windows_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<W>> windows_;
};

}  // namespace tovra::framework
