#pragma once
#include <QDateTime>
#include <QImage>
#include <string>

namespace plotwyn {

/// Where saved pictures go: the user's pictures folder when it exists, otherwise home.
std::string PicturesFolder();

/// The file name of a picture taken at `when`: "Plotwyn64-YYYYMMDD-HHMMSS.png".
std::string PictureFileName(const QDateTime& when);

/// The outcome of saving a picture.
struct SavedPicture {
    bool Ok = false;
    /// The file written, or the one that could not be written.
    std::string Path;
};

/// Saves `picture` as a PNG in `folder` under PictureFileName(when); a name already taken
/// gets "-2", "-3", ... so nothing is overwritten.
SavedPicture SavePicture(const QImage& picture, const std::string& folder, const QDateTime& when);

}  // namespace plotwyn
