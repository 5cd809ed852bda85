#pragma once

// Recognising what the edit box holds and running the matching resolver. No widgets here: the
// window's handlers hand in a small host that reads and writes its controls.

#include <functional>

#include "http/http_client.h"
#include "text/text.h"

namespace quelvo {

// What the dispatcher reads, writes and starts. WindowHandlers is the real host.
class DispatchHost {
 public:
  virtual ~DispatchHost() = default;
  // The edit box's whole text.
  virtual Text boxText() = 0;
  // Puts the text into the edit box. The window's write runs the dispatcher again on the text
  // just written before it returns.
  virtual void writeBox(const Text& text) = 0;
  // Whether the auto-download check box is checked.
  virtual bool autoDownload() = 0;
  // Starts one worker thread that downloads whatever the box holds when it gets there.
  virtual void startDownload() = 0;
};

using Resolver = std::function<Text(const Text&)>;

// The three resolvers, in the order the dispatcher tries them.
struct Resolvers {
  Resolver share;
  Resolver item;
  Resolver xigua;

  // The real ones, fetching through client, which must outlive them.
  static Resolvers real(HttpClient& client);
};

// A text counts as an item id when its number minus 1 exceeds this.
inline constexpr double kItemIdTolerance = 0.0000001;

// One run of the text-changed handler: the share-link test, the item-id test and the Xigua test,
// each after the branches before it, each writing its resolver's result into the box.
void LinkDispatcher(DispatchHost& host, const Resolvers& resolvers);

}  // namespace quelvo
