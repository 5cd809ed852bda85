#pragma once

// The window's controls: their ids, kinds, places and texts. The window is built from this table,
// and the tests find each control by its id.

#include <array>

namespace quelvo {

enum ControlId : int {
  kFrameId = 101,         // 外形框1: the frame drawn around the other controls
  kLinkLabelId = 102,     // 标签1: caption, and the window that joins the clipboard-viewer chain
  kItemLabelId = 103,     // 标签2: caption
  kKeepOnTopId = 104,     // 选择框2: keep the window on top
  kBoxId = 105,           // 编辑框1: input and output
  kClearId = 106,         // 按钮2: empty the box
  kPasteId = 107,         // 按钮3: put the clipboard's text into the box
  kDownloadId = 108,      // 按钮1: download what the box shows, on the window's thread
  kMusicOnlyId = 109,     // 选择框3: download the music instead of the video
  kAutoDownloadId = 110,  // 选择框1: download after each resolution
  kWatchClipboardId = 111,  // 选择框4: watch the clipboard
};

enum class ControlKind { kFrame, kLabel, kCheckBox, kEditBox, kButton };

// Places in pixels at 96 dots per inch, within the window's client area.
struct ControlLayout {
  ControlId id;
  ControlKind kind;
  int left;
  int top;
  int width;
  int height;
  const wchar_t* text;
};

// The outer size of the window, frame and caption included, at 96 dots per inch.
inline constexpr int kOuterWidth = 310;
inline constexpr int kOuterHeight = 436;

inline constexpr const wchar_t* kWindowTitle = L"QuelvoV1.2";

// In creation order, which is also the order of the Tab key. The frame comes last so that it
// lies beneath the controls it surrounds.
inline constexpr std::array<ControlLayout, 11> kControlLayouts{{
    {kLinkLabelId, ControlKind::kLabel, 21, 19, 80, 24, L"链接内容 /"},
    {kItemLabelId, ControlKind::kLabel, 87, 19, 80, 24, L"ITEM- ID："},
    {kKeepOnTopId, ControlKind::kCheckBox, 215, 19, 72, 24, L"窗口置顶"},
    {kBoxId, ControlKind::kEditBox, 19, 48, 264, 274, L""},
    {kClearId, ControlKind::kButton, 18, 335, 80, 32, L"清空内容"},
    {kPasteId, ControlKind::kButton, 111, 335, 80, 32, L"一键粘贴"},
    {kDownloadId, ControlKind::kButton, 204, 335, 80, 32, L"立即下载"},
    {kMusicOnlyId, ControlKind::kCheckBox, 19, 371, 80, 24, L"仅下载音乐"},
    {kAutoDownloadId, ControlKind::kCheckBox, 120, 371, 72, 24, L"自动下载"},
    {kWatchClipboardId, ControlKind::kCheckBox, 205, 371, 84, 24, L"监控剪贴板"},
    {kFrameId, ControlKind::kFrame, 6, 7, 290, 393, L""},
}};

// The ids run without gaps, so that an id less the first one indexes a table of the controls.
static_assert(kWatchClipboardId - kFrameId + 1 == static_cast<int>(kControlLayouts.size()));

}  // namespace quelvo
