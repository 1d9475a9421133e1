/*
 * Locates a staged download and checks it against its digest or, for a package, its length.
 */
#include "tools/update/UpdateVerify.h"

#include "platform/fs/FileOps.h"
#include "shared/files/FileUtil.h"

bool AcceptUpdateFile(const UpdateState& state, const UpdateItem& item, const std::string& stagedFile)
{
    if (state.perFileMode)
        return !item.md5.empty() && CFileUtil::GetFileMd5Text(stagedFile) == item.md5;
    const int64_t length = plat::GetFileSize(stagedFile);
    // A size of 0 counts as unknown, and then a length of 1 or more passes.
    return length > 0 && (item.size <= 0 || length == item.size);
}

std::string StagedFileOf(const UpdateState& state, const UpdateItem& item)
{
    return state.perFileMode ? item.stagingPath : item.stagingPath + state.packageName;
}
