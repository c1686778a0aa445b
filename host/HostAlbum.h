#pragma once
// The album: the user's pictures folder (XDG_PICTURES_DIR, else ~/Pictures). A picture saved there gets a
// new name of its own, so an earlier picture is never replaced.
#include <chrono>
#include <string>

namespace host {

std::string PicturesDirectory();
// Copies the picture into the album as "wish-card-<local time>[-N].png". Answers the saved path, or empty
// with the reason in `error`.
std::string SaveToPictures(const std::string& filePath, std::chrono::system_clock::time_point now, std::string& error);

} // namespace host
