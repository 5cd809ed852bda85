#include "app_windows/clipboard_viewer.h"

namespace quelvo {

namespace {

// The property of the viewer window that leads its procedure back to the viewer object.
constexpr wchar_t kViewerProperty[] = L"QuelvoClipboardViewer";

}  // namespace

ClipboardViewer::ClipboardViewer(HWND viewerWindow, ChangeHandler onChange)
    : viewerWindow_(viewerWindow), onChange_(std::move(onChange)) {
  SetPropW(viewerWindow_, kViewerProperty, this);
  previousProcedure_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      viewerWindow_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ClipboardViewer::procedure)));
}

ClipboardViewer::~ClipboardViewer() {
  if (!IsWindow(viewerWindow_)) return;
  leave();
  SetWindowLongPtrW(viewerWindow_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProcedure_));
  RemovePropW(viewerWindow_, kViewerProperty);
}

void ClipboardViewer::join() {
  if (joined_) return;
  // The notification that the system sends while the window joins must not go to the viewer
  // that followed it the last time it was in the chain: that one hears from its own predecessor.
  nextViewer_ = nullptr;
  joined_ = true;
  nextViewer_ = SetClipboardViewer(viewerWindow_);
}

void ClipboardViewer::leave() {
  if (!joined_) return;
  joined_ = false;
  ChangeClipboardChain(viewerWindow_, nextViewer_);
}

LRESULT CALLBACK ClipboardViewer::procedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  auto* viewer = static_cast<ClipboardViewer*>(GetPropW(window, kViewerProperty));
  if (viewer == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return viewer->handle(message, wParam, lParam);
}

LRESULT ClipboardViewer::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  const WNDPROC previous = previousProcedure_;
  switch (message) {
    case WM_DESTROY:
      leave();
      break;
    case WM_DRAWCLIPBOARD:
      if (nextViewer_ != nullptr) SendMessageW(nextViewer_, message, wParam, lParam);
      if (joined_) onChange_();
      break;
    case WM_CHANGECBCHAIN:
      if (reinterpret_cast<HWND>(wParam) == nextViewer_) {
        nextViewer_ = reinterpret_cast<HWND>(lParam);
      } else if (nextViewer_ != nullptr) {
        SendMessageW(nextViewer_, message, wParam, lParam);
      }
      break;
    case WM_NCDESTROY: {
      // The label's last message: the viewer lets go of the window before passing it on.
      RemovePropW(viewerWindow_, kViewerProperty);
      SetWindowLongPtrW(viewerWindow_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
      break;
    }
    default:
      break;
  }
  return CallWindowProcW(previous, viewerWindow_, message, wParam, lParam);
}

}  // namespace quelvo
