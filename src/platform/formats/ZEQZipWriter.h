#pragma once

#include "ZEQError.h"

#include <string>

// Packs every file and folder below `folder` into a ZIP archive at `archivePath`, named relative
// to the folder ("info.plist", "Cards/" ...), files deflated. Symbolic links and other special
// files are left out: an archive made here never points outside what it holds. The archive is
// written to a hidden temporary file beside its place and renamed there only when it is whole, so
// an earlier archive at that path is replaced by a complete one or not at all. Errors are of the
// domain ZEQZipErrorDomain with the code ZEQZipErrorCodeWriteFailed.
ZEQStatus writeZipArchiveOfFolder(const std::string& folder, const std::string& archivePath);
