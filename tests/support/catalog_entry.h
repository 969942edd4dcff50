#pragma once
// A test's own device in one station's device list: listed after every other device from
// the list's next listing on, for as long as the entry lives.

#include "ostrevo/capture/device_catalog.h"

#include <string>
#include <utility>

// The position of the first device of this name in the list, or -1.
inline int PositionOf(DeviceCatalog& catalog, const std::string& name)
{
    const auto& devices = catalog.Devices();
    for (size_t i = 0; devices && i < devices->size(); ++i)
        if ((*devices)[i]->FriendlyName() == name)
            return static_cast<int>(i);
    return -1;
}

class CatalogEntry {
public:
    CatalogEntry(DeviceCatalog& catalog, std::string name, DeviceCatalog::Maker maker)
        : catalog_(catalog), name_(std::move(name)), added_(catalog.Add(std::move(maker)))
    {
    }

    // The device's position in the list, or -1.
    int Position() const { return PositionOf(catalog_, name_); }

private:
    DeviceCatalog& catalog_;
    std::string name_;
    DeviceCatalog::AddedDevice added_;
};
