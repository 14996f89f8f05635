// The update installer's file work after the download, and the hand-over to a replacement
// script that swaps the app folder once this process has ended.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/alert_text.h"

namespace nurisol {

// Why an installation stopped: the message of the "업데이트 실패" alert.
inline constexpr const char* kNoDownloadReason = "받은 파일이 없어요";
inline constexpr const char* kUnpackStartReason = "풀기 실패";
inline constexpr const char* kBadArchiveReason = "받은 파일이 이상해요";
inline constexpr const char* kFolderNotWritableReason = "응용 프로그램 폴더에 쓸 권한이 없어요";
inline constexpr const char* kScriptStartReason = "바꿔 깔기 시작 실패";

AlertText installFailureAlert(const std::string& reason);

// The main window's title while an installation runs.
std::string progressTitle(const std::string& name);

struct WorkFolder {
  std::filesystem::path folder;     // <tmp>/nurisol-update-XXXXXX, made by mkdtemp
  std::filesystem::path archive;    // folder/u.zip: the download
  std::filesystem::path unpacked;   // folder/x
  std::filesystem::path newBundle;  // folder/x/<name>.app
  bool operator==(const WorkFolder&) const = default;
};

// The layout inside the working folder `folder`.
WorkFolder workFolderAt(const std::filesystem::path& folder, const std::string& name);

// A new working folder under `tempDir` (created when missing) whose name no one can guess
// or claim first. nullopt unless it is a private folder: a real folder (no link) owned by
// this user, mode 0700.
std::optional<WorkFolder> makeWorkFolder(const std::filesystem::path& tempDir,
                                         const std::string& name);

// True when `folder` is a private folder as above.
bool isPrivateFolder(const std::filesystem::path& folder);

// Deletes the working folder with everything in it; a link in it is removed, never followed.
void removeWorkFolder(const WorkFolder& work);

// What prepareHandover needs once the download has ended (or failed).
struct InstallInputs {
  WorkFolder work;
  std::optional<std::filesystem::path> downloaded;  // nullopt: no file came back
  std::optional<std::string> transferError;         // the download's error, if it reported one
  std::string signature;                            // the manifest's "sig"
  std::string publicKey;                            // base64 of the built-in Ed25519 key
  std::filesystem::path executable;                 // the running executable, absolute
  std::string name;                                 // NAME
  int pid = 0;                                      // this process
  int64_t runningBuild = 0;                         // BUILD of the running app
  int64_t manifestBuild = 0;                        // the build the manifest offered
};

// Either the reason to report, or the command that hands over to the replacement script.
struct Handover {
  std::string failure;  // empty when `command` is ready to start
  std::vector<std::string> command;
};

// Moves the download into the working folder, checks its signature, unpacks that same open
// file, checks the new and the running app folders and builds the hand-over command. The new
// app's Info.json must give the build the manifest offered, and one above the running build: a
// signature alone would let an older signed build be installed again. Blocks on file work:
// call it off the main thread. Touches nothing outside the working folder.
Handover prepareHandover(const InstallInputs& inputs);

// The replacement script. Its text is fixed: every path and the process id reach it as
// positional parameters only ($1 pid to wait for, $2 new app folder, $3 installed app
// folder, $4 working folder, $5 executable's file name). It waits for the process to end,
// copies the new folder beside the installed one, swaps the two by rename (putting the old
// one back if the second rename fails), deletes the old one, starts whatever app is then
// installed, detached, and deletes the working folder. A failing step leaves the installed
// folder as it was.
std::string_view replacementScript();

// {"/bin/sh", "-c", replacementScript(), "sh", pid, newBundle, installed, work, executable}
std::vector<std::string> replacementCommand(int pid, const std::filesystem::path& newBundle,
                                            const std::filesystem::path& installed,
                                            const std::filesystem::path& work,
                                            const std::string& executable);

}  // namespace nurisol
