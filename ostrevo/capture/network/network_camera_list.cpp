/*
 * Keeps the camera list as a count and numbered name and address values in the settings store.
 * Reading and writing each run inside one transaction, so the count and its values belong
 * together. NetworkCameraEntryProblem touches no store; WriteNetworkCameras does not call it, so a
 * caller checks an entry first.
 */
#include "ostrevo/capture/network/network_camera_list.h"

#include "ostrevo/capture/network/network_camera_url.h"

#include <QString>

#include <algorithm>

namespace {

constexpr const char* kCountValue = "Count";

// Stored numbers start at 1: index 0 is Name1 and Url1.
std::string NameValue(size_t index)
{
    return "Name" + std::to_string(index + 1);
}

std::string UrlValue(size_t index)
{
    return "Url" + std::to_string(index + 1);
}

bool SameName(const std::string& a, const std::string& b)
{
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

} // namespace

std::vector<NetworkCameraEntry> ReadNetworkCameras(CRegistryStore& store)
{
    std::vector<NetworkCameraEntry> cameras;
    CRegistryStore::Transaction transaction(store, CRegistryStore::Transaction::Mode::Read);
    if (!transaction.Active() || !store.SetRootKey(CRegistryStore::kLocalMachine)
        || !store.OpenKey(kNetworkCamerasKey, false))
        return cameras;
    const int32_t count = store.ReadDWORD(kCountValue, 0);
    // A skipped entry leaves no gap in the result, so a camera's position here can be lower than
    // its stored number. A negative count reads as an empty list.
    for (int32_t i = 0; i < count; ++i) {
        NetworkCameraEntry entry{store.ReadString(NameValue(static_cast<size_t>(i)), ""),
                                 store.ReadString(UrlValue(static_cast<size_t>(i)), "")};
        if (!entry.name.empty() && !entry.url.empty())
            cameras.push_back(std::move(entry));
    }
    return cameras;
}

bool WriteNetworkCameras(CRegistryStore& store, const std::vector<NetworkCameraEntry>& cameras)
{
    CRegistryStore::Transaction transaction(store, CRegistryStore::Transaction::Mode::Write);
    if (!transaction.Active() || !store.SetRootKey(CRegistryStore::kLocalMachine)
        || !store.OpenKey(kNetworkCamerasKey, true))
        return false;
    // Read before the new count replaces it, as the blanking below needs the old one. A negative
    // value becomes 0; cast to size_t it would be a huge loop bound.
    const auto storedCount = static_cast<size_t>(std::max<int32_t>(store.ReadDWORD(kCountValue, 0), 0));
    bool written = store.WriteDWORD(kCountValue, static_cast<int32_t>(cameras.size()));
    for (size_t i = 0; i < cameras.size(); ++i)
        written = written && store.WriteString(NameValue(i), cameras[i].name)
            && store.WriteString(UrlValue(i), cameras[i].url);
    // Going from three cameras to one blanks Name2, Url2, Name3 and Url3.
    for (size_t i = cameras.size(); i < storedCount; ++i)
        written = written && store.WriteString(NameValue(i), "") && store.WriteString(UrlValue(i), "");
    // After a failed write the rest are skipped and Commit is not reached.
    return written && transaction.Commit();
}

std::optional<std::string> NetworkCameraEntryProblem(const std::vector<NetworkCameraEntry>& cameras,
                                                     const NetworkCameraEntry& entry, int replacing)
{
    if (entry.name.empty())
        return "Give the camera a name.";
    if (entry.name.size() > CRegistryStore::kMaxStringChars || entry.url.size() > CRegistryStore::kMaxStringChars)
        return "A camera's name and address may have at most " + std::to_string(CRegistryStore::kMaxStringChars)
            + " characters each.";
    if (std::optional<std::string> problem = NetworkCameraUrlProblem(entry.url))
        return problem;
    // The edited camera is left out of the comparison, so it may keep its name or change only its
    // case; with -1 every stored name counts.
    for (size_t i = 0; i < cameras.size(); ++i) {
        if (static_cast<int>(i) != replacing && SameName(cameras[i].name, entry.name))
            return "Another network camera is already called \"" + entry.name + "\".";
    }
    return std::nullopt;
}
