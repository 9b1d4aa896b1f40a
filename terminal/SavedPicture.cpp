/*
 * Picks a folder, builds a time-stamped name and writes the image as PNG through a temporary file,
 * reporting the path even on failure.
 */
#include "terminal/SavedPicture.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace plotwyn {

std::string PicturesFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QDir(pictures).exists()) return pictures.toStdString();
    return QDir::homePath().toStdString();
}

std::string PictureFileName(const QDateTime& when) {
    return "Plotwyn64-" + when.toString("yyyyMMdd-HHmmss").toStdString() + ".png";
}

SavedPicture SavePicture(const QImage& picture, const std::string& folder, const QDateTime& when) {
    const QDir dir(QString::fromStdString(folder));
    const QString name = QString::fromStdString(PictureFileName(when));
    QString path = dir.filePath(name);
    // The first clash gives "-2" and numbering stops at "-999"; chopped(4) drops ".png" so the
    // number lands before the extension.
    for (int n = 2; QFile::exists(path) && n < 1000; ++n)
        path = dir.filePath(name.chopped(4) + QString("-%1.png").arg(n));
    // Written whole or not at all.
    QSaveFile file(path);
    // The && order matters: commit runs only after a complete encode, otherwise the temporary file
    // is discarded.
    const bool ok = file.open(QIODevice::WriteOnly) && picture.save(&file, "PNG") && file.commit();
    return SavedPicture{ok, path.toStdString()};
}

}  // namespace plotwyn
