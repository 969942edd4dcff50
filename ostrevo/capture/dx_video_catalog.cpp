// CDXVideo's listings: devices, formats and video inputs.

#include "ostrevo/capture/dx_video.h"

#include "ostrevo/capture/device/choice_list.h"
#include "ostrevo/capture/device_catalog.h"
#include "ostrevo/capture/format_listing.h"
#include "ostrevo/capture/graph/capture_pipeline.h"
#include "ostrevo/capture/graph/crossbar_routing.h"

int CDXVideo::ListDevices(ChoiceList* list)
{
    if (!list)
        return -1;
    // Devices alone would hand back the earlier snapshot; this reads the store's cameras anew
    // first.
    catalog_.Refresh();
    const auto& devices = catalog_.Devices();
    if (!devices)
        return -1;
    list->Clear();
    int count = 0;
    for (const auto& device : *devices) {
        if (const std::optional<std::string> name = device->FriendlyName()) {
            list->AddText(*name);
            ++count;
        }
    }
    list->Select(0);
    return count;
}

CDXVideo::FoundDevice CDXVideo::FindDevice(int deviceIndex)
{
    if (deviceIndex < 0)
        return {};
    if (!catalog_.Devices())
        return {};
    FoundDevice found;
    // Set even when the position proves empty or nameless, so ListFormats then returns -1 instead
    // of falling back to the running graph's device.
    found.enumerationAvailable = true;
    // Every device counts as a position, named or not.
    if (DeviceCatalog::Device device = catalog_.At(deviceIndex); device && device->FriendlyName())
        found.device = std::move(device);
    return found;
}

int CDXVideo::ListFormats(int deviceIndex, ChoiceList* list)
{
    // Emptied and disabled up front, so a -1 return or a count of 0 never leaves the previous
    // device's formats on offer.
    if (list) {
        list->Clear();
        list->SetEnabled(false);
    }
    const FoundDevice found = FindDevice(deviceIndex);
    // Declared outside the branch because device may become a raw pointer obtained from this
    // graph, which must stay referenced until the formats are read.
    std::shared_ptr<CapturePipeline> graph;
    const CaptureDevice* device = found.device.get();
    if (!found.enumerationAvailable) {
        graph = CurrentGraph();
        device = graph ? graph->Device() : nullptr;
    }
    if (!device)
        return -1;
    const std::optional<std::vector<MediaType>> types = device->MediaTypes();
    if (!types)
        return -1;
    // Duplicates count: three accepted types with two distinct texts return 3 while the list holds
    // 2 entries.
    const int count = FillFormatList(*types, list);
    if (list && count > 0) {
        SelectPreferredFormat(*list);
        list->SetEnabled(true);
    }
    return count;
}

int CDXVideo::ListVideoInputs(ChoiceList* list)
{
    if (list) {
        list->Clear();
        list->SetEnabled(false);
    }
    // The image worker may call this while the window thread tears the graph down; the local
    // reference keeps the graph object alive until the count is done.
    const std::shared_ptr<CapturePipeline> graph = CurrentGraph();
    if (!graph)
        return -1;
    const std::unique_ptr<Crossbar> crossbar = graph->OpenCrossbar();
    if (!crossbar)
        return -1;
    const int count = CountVideoInputs(*crossbar, list);
    if (count < 0)
        return -1;
    if (list) {
        list->Select(0);
        list->SetEnabled(true);
    }
    return count;
}
