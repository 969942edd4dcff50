/*
 * Walks the possible camera numbers and slots in the settings store, inside one read transaction,
 * and collects the archive folder and static file of each slot key that opens.
 */
#include "ostrevo/archive/archive_census.h"

#include "ostrevo/base/slots.h"
#include "ostrevo/settings/settings_persistence.h"
#include "ostrevo/settings/station_settings.h"

namespace {

constexpr int kLastCameraNumber = 100;

} // namespace

std::optional<std::vector<ArchiveOwner>> ReadOtherCopiesArchives(CRegistryStore& store, int ownCameraNumber)
{
    std::vector<ArchiveOwner> owners;
    CRegistryStore::Transaction transaction(store, CRegistryStore::Transaction::Mode::Read);
    if (!transaction.Active())
        return std::nullopt;
    // An empty list counts as an answer and replaces what the archive keeper held, while nullopt
    // above makes it keep its earlier list.
    if (!store.SetRootKey(CRegistryStore::kLocalMachine))
        return owners;
    for (int camera = 1; camera <= kLastCameraNumber; ++camera) {
        if (camera == ownCameraNumber)
            continue;
        for (int slot = 0; slot < kSlotCount; ++slot) {
            if (!store.OpenKey(SlotKeyPath(camera, slot), false))
                continue;
            ArchiveOwner owner{store.ReadString("ArchivePath", DefaultArchivePath(camera, slot)), camera, slot,
                               store.ReadString("StaticPathFile", DefaultStaticPathFile(camera, slot))};
            // The empty test comes first because front() on an empty string is undefined.
            if (!owner.folder.empty() && owner.folder.front() == '/')
                owners.push_back(std::move(owner));
        }
    }
    return owners;
}
