#pragma once
// The little COM the page host needs: an owning interface pointer, a string the callee allocated,
// and a handler object that forwards its Invoke to a function.
#include <objbase.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "platform/windows/wide_text.hpp"

namespace tovra::framework::win32::webview2 {

// Holds one reference to a COM object.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  ComRef(ComRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComRef& operator=(ComRef other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComRef() {
    if (p_) p_->Release();
  }
  // Takes a reference the caller already holds (an out parameter's).
  static ComRef adopt(T* p) {
    ComRef r;
    r.p_ = p;
    return r;
  }
  // Adds a reference of its own (a parameter the callee only lends).
  static ComRef borrow(T* p) {
    if (p) p->AddRef();
    return adopt(p);
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For an out parameter: drops what it held.
  T** put() {
    *this = ComRef();
    return &p_;
  }
  template <typename U>
  ComRef<U> query(const GUID& iid) const {
    ComRef<U> out;
    if (p_ == nullptr || FAILED(p_->QueryInterface(iid, reinterpret_cast<void**>(out.put()))))
      return ComRef<U>();
    return out;
  }

 private:
  T* p_ = nullptr;
};

// A string that the callee allocated with CoTaskMemAlloc, as UTF-8.
class CoString {
 public:
  CoString() = default;
  CoString(const CoString&) = delete;
  CoString& operator=(const CoString&) = delete;
  ~CoString() { CoTaskMemFree(p_); }
  LPWSTR* put() { return &p_; }
  std::string utf8() const { return p_ ? platform::windows::utf8_from_wide(p_) : std::string(); }

 private:
  LPWSTR p_ = nullptr;
};

// A handler the runtime calls back through `Interface::Invoke`; `Iid` is the interface it
// answers to besides IUnknown.
template <typename Interface, const GUID& Iid, typename... Args>
class Handler final : public Interface {
 public:
  using Function = std::function<HRESULT(Args...)>;
  // One reference, held by the returned object.
  static ComRef<Interface> make(Function fn) {
    return ComRef<Interface>::adopt(new Handler(std::move(fn)));
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, Iid)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_(args...); }

 private:
  explicit Handler(Function fn) : fn_(std::move(fn)) {}
  Function fn_;
  std::atomic<ULONG> refs_{1};
};

}  // namespace tovra::framework::win32::webview2
