// Downloads, through fakes: the names they get, what is shown when one ends, and failures.
#include "downloads/downloads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fakes/fake_platform.h"
#include "scratch_dir.h"

namespace nurisol {
namespace {

struct Host : fakes::FakePlatform {
  Downloads downloads{workspace};
};

TEST(DownloadsTest, FreeNamesRevealAndFailure) {
  testing_support::ScratchDir dir("downloads-flow");
  Host h;
  h.workspace.downloads = dir.path();
  std::ofstream(dir.path() / "photo.jpg") << "x";
  EXPECT_EQ(h.downloads.downloadDestination("photo.jpg"), dir.path() / "photo (2).jpg");
  // A second download of the same name while the first runs gets a name of its own.
  EXPECT_EQ(h.downloads.downloadDestination("../../photo.jpg"), dir.path() / "photo (3).jpg");
  h.downloads.downloadDidFinish(dir.path() / "photo (2).jpg");
  EXPECT_EQ(h.downloads.downloadDestination("photo.jpg"), dir.path() / "photo (2).jpg");
  h.downloads.downloadDidFinish(std::nullopt);
  EXPECT_EQ(h.workspace.revealed, std::vector<std::filesystem::path>{dir.path() / "photo (2).jpg"});
  EXPECT_EQ(h.workspace.folders, std::vector<std::filesystem::path>{dir.path()});
  h.downloads.downloadDidFail(std::nullopt, false, "연결이 끊겼어요");
  EXPECT_EQ(h.workspace.alerts.back(),
            (std::pair<std::string, std::string>{"파일을 못 받았어요", "연결이 끊겼어요"}));
}

TEST(DownloadsTest, AFailedDownloadFreesItsName) {
  testing_support::ScratchDir dir("downloads-failed");
  Host h;
  h.workspace.downloads = dir.path();
  auto first = h.downloads.downloadDestination("report.pdf");
  ASSERT_EQ(first, dir.path() / "report.pdf");
  std::ofstream(first) << "%PDF-1.4 half";  // what the engine wrote before the cut
  h.downloads.downloadDidFail(first, true, "연결이 끊겼어요");
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_EQ(h.downloads.downloadDestination("report.pdf"), first);
  // The engine failed before creating its file: what another put there meanwhile stays, and
  // the name is free to try again.
  std::ofstream(first) << "another's";
  h.downloads.downloadDidFail(first, false, "파일이 이미 있어요");
  EXPECT_TRUE(std::filesystem::exists(first));
  std::filesystem::remove(first);
  EXPECT_EQ(h.downloads.downloadDestination("report.pdf"), first);
  // A finished file keeps its name taken (the control).
  std::ofstream(first) << "%PDF-1.4 whole";
  h.downloads.downloadDidFinish(first);
  EXPECT_EQ(h.downloads.downloadDestination("report.pdf"), dir.path() / "report (2).pdf");
  // A failure reported for a file it never handed out removes nothing.
  std::ofstream(dir.path() / "other.pdf") << "mine";
  h.downloads.downloadDidFail(dir.path() / "other.pdf", true, "?");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "other.pdf"));
}

}  // namespace
}  // namespace nurisol
