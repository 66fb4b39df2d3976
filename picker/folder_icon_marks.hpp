#pragma once

namespace modaro::picker {

// A folder icon counts as set when at least one of the desktop's two records of it was
// written: GIO's metadata (file managers built on GIO, with gvfs) or the folder's
// ".directory" entry (KDE and others). Without the metadata service the entry alone counts.
constexpr bool folderIconShown(bool metadataSet, bool directoryEntryWritten) {
    return metadataSet || directoryEntryWritten;
}

} // namespace modaro::picker
