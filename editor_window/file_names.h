#pragma once

#include <QFile>
#include <QString>
#include <string>

namespace tolvane {

// File names cross into the document files as the bytes the file system knows them by.
inline std::string FileSystemName(const QString& name) { return QFile::encodeName(name).toStdString(); }

}  // namespace tolvane
