#pragma once

// Clipboard watching through the clipboard-viewer chain. The window that joins the chain is the
// label 标签1: its window procedure is replaced by the viewer's, which handles the chain's
// messages and passes every message on to the label's own procedure.

#include <windows.h>

#include <functional>

namespace quelvo {

class ClipboardViewer {
 public:
  // Called on the window's thread for each clipboard change while the viewer is in the chain,
  // after the notification was passed on to the rest of the chain.
  using ChangeHandler = std::function<void()>;

  // Takes over the procedure of viewerWindow, which must outlive nothing: the viewer leaves the
  // chain when that window is destroyed, and must itself outlive it.
  ClipboardViewer(HWND viewerWindow, ChangeHandler onChange);
  ~ClipboardViewer();
  ClipboardViewer(const ClipboardViewer&) = delete;
  ClipboardViewer& operator=(const ClipboardViewer&) = delete;

  // Joins the chain; the system reports the current content at once, so the handler runs before
  // this returns.
  void join();
  // Leaves the chain; later changes are not reported.
  void leave();

  bool joined() const { return joined_; }
  HWND nextViewer() const { return nextViewer_; }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

  const HWND viewerWindow_;
  const ChangeHandler onChange_;
  WNDPROC previousProcedure_ = nullptr;
  HWND nextViewer_ = nullptr;
  bool joined_ = false;
};

}  // namespace quelvo
