#include "settings/StoredRecord.h"

#include "settings/SaveQuietly.h"

namespace prismara {

void TStoredRecord::Opened(const TKeyStore& store)
{
    loaded_ = store.Loaded(group_, Texts());
    open_ = true;
}

void TStoredRecord::Save()
{
    loaded_ = SaveRecord(group_, Texts(), loaded_);
}

void TStoredRecord::WriteBack()
{
    WriteBackRecord(group_, Texts(), loaded_);
}

void TStoredRecord::Close()
{
    // Marked first: a failure is reported here once, not again by the destructor.
    open_ = false;
    WriteBack();
}

void TStoredRecord::CloseQuietly() noexcept
{
    if (open_)
        SaveQuietly([this] { WriteBack(); }, what_);
}

} // namespace prismara
