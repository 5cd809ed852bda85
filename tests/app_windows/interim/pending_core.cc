// The window's tests link the window's handlers, which name the real resolvers and the real
// download for the program's own use. Until those subsystems build for Windows, these stand in
// for them at link time only: the tests give the window their own services and never reach
// them, and reaching one fails the test run at once.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "download/media_downloader.h"
#include "download/program_folder.h"
#include "resolvers/douyin_item_resolver.h"
#include "resolvers/douyin_share_resolver.h"
#include "resolvers/xigua_resolver.h"

namespace quelvo {
namespace {

[[noreturn]] void notBuiltYet(const char* what) {
  std::fprintf(stderr, "%s is not built for Windows yet\n", what);
  std::abort();
}

}  // namespace

Text DouyinShareResolver(HttpClient&, const Text&) { notBuiltYet("DouyinShareResolver"); }
Text DouyinItemResolver(HttpClient&, const Text&) { notBuiltYet("DouyinItemResolver"); }
Text XiguaResolver(HttpClient&, const Text&) { notBuiltYet("XiguaResolver"); }
void MediaDownloader(DownloadHost&, HttpClient&, const std::shared_ptr<SaveSession>&) {
  notBuiltYet("MediaDownloader");
}
std::filesystem::path chooseOutputFolder() { notBuiltYet("chooseOutputFolder"); }

}  // namespace quelvo
