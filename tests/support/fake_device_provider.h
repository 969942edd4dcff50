#pragma once
// Device providers registered in this process, announcing cameras the way the providers
// of a Linux desktop do, so the catalog, the identities and the device watch run on real
// GStreamer device monitors:
// - the driver's provider ("ostrevotestdriverprovider", rank primary), like v4l2: the
//   device node in "device.path", "v4l2.device.bus_info", the serial in "device.serial";
// - a media server's provider ("ostrevotestserverprovider", rank primary + 1, so listed
//   first), like PipeWire: "object.path" "v4l2:/dev/videoN", "api.v4l2.path",
//   "api.v4l2.cap.bus_info", or for a camera-stack camera "api.libcamera.path"; it hides
//   the driver's provider, as the real ones do.
// Every camera makes a live moving ball in a bin with one "src" pad, raw (or JPEG when
// the camera says so), whatever caps it announces; so a pipeline can start it in any raw
// (or any JPEG) format it announces. Cameras are added and removed at any time; a
// running watch hears of it as of a camera plugged in or unplugged.
//
// One object at a time, made before anything in the process lists devices (the station's
// one device monitor takes the providers registered when it is made): it starts with no
// camera announced and takes all away when it goes. Window thread.

#include "ostrevo/capture/device/gst_handles.h"
#include "ostrevo/capture/device/gst_setup.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct FakeCamera {
    std::string name{};
    std::string capsText{};
    std::string path{};          // /dev/videoN, or empty
    std::string busInfo{};       // or empty
    std::string serial{};        // or empty
    std::string busPath{};       // the device database's path of a USB camera (driver only), or empty
    std::string vendorId{};      // its USB ids (driver only), or empty
    std::string productId{};
    std::string cameraStackId{}; // a camera-stack camera's id (media server only), or empty
    bool jpeg = false;         // the source delivers JPEG instead of raw video
};

// Announced by USB webcams: MJPEG at two sizes with a list of rates, YUYV at stepwise
// sizes with a range of rates.
inline constexpr const char* kWebcamCaps =
    "image/jpeg, width=(int)1280, height=(int)720, framerate=(fraction){ 30/1, 15/1 }; "
    "image/jpeg, width=(int)640, height=(int)480, framerate=(fraction){ 30/1, 15/1 }; "
    "video/x-raw, format=(string)YUY2, width=(int)[ 160, 640, 8 ], height=(int)[ 120, 480, 8 ], "
    "framerate=(fraction)[ 1/1, 30/1 ]";

class FakeDeviceProviders {
public:
    enum class Provider { Driver, MediaServer };
    static constexpr const char* kDriverName = "ostrevotestdriverprovider";
    static constexpr const char* kServerName = "ostrevotestserverprovider";

    FakeDeviceProviders()
    {
        EnsureGstInitialized();
        static const bool registered = gst_plugin_register_static(
            GST_VERSION_MAJOR, GST_VERSION_MINOR, "ostrevotestdevices", "Cameras announced by the tests",
            &FakeDeviceProviders::RegisterProviders, "1.0", "LGPL", "ostrevo", "ostrevo", "ostrevo");
        (void)registered;
        RemoveAll();
    }
    ~FakeDeviceProviders() { RemoveAll(); }
    FakeDeviceProviders(const FakeDeviceProviders&) = delete;
    FakeDeviceProviders& operator=(const FakeDeviceProviders&) = delete;

    void Add(Provider provider, const FakeCamera& camera)
    {
        GstDevicePtr device = MakeDevice(provider, camera);
        GstDevice* announced = device.get();
        {
            std::lock_guard lock(State().mutex);
            State().cameras[provider].push_back(std::move(device));
        }
        if (GstObjectPtr<GstDeviceProvider> running = Running(provider))
            gst_device_provider_device_add(running.get(), announced);
    }

    // Takes away the provider's camera of that name.
    void Remove(Provider provider, const std::string& name)
    {
        GstDevicePtr device;
        {
            std::lock_guard lock(State().mutex);
            auto& cameras = State().cameras[provider];
            for (auto it = cameras.begin(); it != cameras.end(); ++it) {
                GCharPtr shown(gst_device_get_display_name(it->get()));
                if (name == shown.get()) {
                    device = std::move(*it);
                    cameras.erase(it);
                    break;
                }
            }
        }
        if (!device)
            return;
        if (GstObjectPtr<GstDeviceProvider> running = Running(provider))
            gst_device_provider_device_remove(running.get(), device.get());
    }

private:
    struct ProviderClass {
        GstDeviceProviderClass parent;
        Provider provider;
    };
    struct Shared {
        std::mutex mutex;
        std::map<Provider, std::vector<GstDevicePtr>> cameras;
    };
    static Shared& State()
    {
        static Shared shared;
        return shared;
    }

    void RemoveAll()
    {
        for (Provider provider : {Provider::Driver, Provider::MediaServer}) {
            std::vector<std::string> names;
            {
                std::lock_guard lock(State().mutex);
                for (const GstDevicePtr& device : State().cameras[provider]) {
                    GCharPtr shown(gst_device_get_display_name(device.get()));
                    names.emplace_back(shown.get());
                }
            }
            for (const std::string& name : names)
                Remove(provider, name);
        }
    }

    // The provider's one instance when a monitor has started it, else nothing.
    static GstObjectPtr<GstDeviceProvider> Running(Provider provider)
    {
        GstObjectPtr<GstDeviceProvider> instance(
            gst_device_provider_factory_get_by_name(provider == Provider::Driver ? kDriverName : kServerName));
        if (!instance || !gst_device_provider_is_started(instance.get()))
            return nullptr;
        return instance;
    }

    static GstStructurePtr Properties(Provider provider, const FakeCamera& camera)
    {
        auto set = [](GstStructure* properties, const char* name, const std::string& value) {
            if (!value.empty())
                gst_structure_set(properties, name, G_TYPE_STRING, value.c_str(), nullptr);
        };
        if (provider == Provider::Driver) {
            GstStructurePtr properties(gst_structure_new("v4l2deviceprovider", "udev-probed", G_TYPE_BOOLEAN, TRUE,
                                                         "device.api", G_TYPE_STRING, "v4l2", nullptr));
            set(properties.get(), "device.path", camera.path);
            set(properties.get(), "v4l2.device.card", camera.name);
            set(properties.get(), "v4l2.device.bus_info", camera.busInfo);
            set(properties.get(), "device.serial", camera.serial);
            set(properties.get(), "device.bus_path", camera.busPath);
            set(properties.get(), "device.vendor.id", camera.vendorId);
            set(properties.get(), "device.product.id", camera.productId);
            return properties;
        }
        GstStructurePtr properties(gst_structure_new("pipewire-proplist", "media.class", G_TYPE_STRING, "Video/Source",
                                                     "node.description", G_TYPE_STRING, camera.name.c_str(), nullptr));
        if (!camera.cameraStackId.empty()) {
            set(properties.get(), "device.api", "libcamera");
            set(properties.get(), "object.path", "libcamera:" + camera.cameraStackId);
            set(properties.get(), "api.libcamera.path", camera.cameraStackId);
        } else {
            set(properties.get(), "device.api", "v4l2");
            set(properties.get(), "object.path", camera.path.empty() ? "" : "v4l2:" + camera.path);
            set(properties.get(), "api.v4l2.path", camera.path);
            set(properties.get(), "api.v4l2.cap.bus_info", camera.busInfo);
        }
        return properties;
    }

    static GstDevicePtr MakeDevice(Provider provider, const FakeCamera& camera)
    {
        GstCapsPtr caps(gst_caps_from_string(camera.capsText.c_str()));
        GstStructurePtr properties = Properties(provider, camera);
        GstDevicePtr device = TakeNew(GST_DEVICE(g_object_new(DeviceType(), "display-name", camera.name.c_str(), "caps",
                                                              caps.get(), "device-class", "Video/Source", "properties",
                                                              properties.get(), nullptr)));
        g_object_set_data(G_OBJECT(device.get()), "ostrevo-jpeg", GINT_TO_POINTER(camera.jpeg ? 1 : 0));
        return device;
    }

    static GstElement* CreateElement(GstDevice* device, const gchar* name)
    {
        GstElement* bin = gst_bin_new(name);
        GstElement* source = gst_element_factory_make("videotestsrc", nullptr);
        g_object_set(source, "is-live", TRUE, nullptr);
        gst_util_set_object_arg(G_OBJECT(source), "pattern", "ball");
        gst_bin_add(GST_BIN(bin), source);
        GstElement* last = source;
        if (g_object_get_data(G_OBJECT(device), "ostrevo-jpeg")) {
            GstElement* encoder = gst_element_factory_make("jpegenc", nullptr);
            gst_bin_add(GST_BIN(bin), encoder);
            gst_element_link(source, encoder);
            last = encoder;
        }
        GstPadPtr pad(gst_element_get_static_pad(last, "src"));
        gst_element_add_pad(bin, gst_ghost_pad_new("src", pad.get()));
        return bin;
    }

    static GType DeviceType()
    {
        static const GType type = [] {
            const GTypeInfo info{sizeof(GstDeviceClass),
                                 nullptr,
                                 nullptr,
                                 [](gpointer klass, gpointer) { GST_DEVICE_CLASS(klass)->create_element = CreateElement; },
                                 nullptr,
                                 nullptr,
                                 sizeof(GstDevice),
                                 0,
                                 nullptr,
                                 nullptr};
            return g_type_register_static(GST_TYPE_DEVICE, "OstrevoTestCamera", &info, GTypeFlags(0));
        }();
        return type;
    }

    static GList* Probe(GstDeviceProvider* instance)
    {
        const Provider provider = reinterpret_cast<ProviderClass*>(GST_DEVICE_PROVIDER_GET_CLASS(instance))->provider;
        std::lock_guard lock(State().mutex);
        GList* devices = nullptr;
        for (const GstDevicePtr& device : State().cameras[provider])
            devices = g_list_append(devices, gst_object_ref(device.get()));
        return devices;
    }

    static gboolean Start(GstDeviceProvider* instance)
    {
        GList* devices = Probe(instance);
        for (GList* item = devices; item; item = item->next) {
            gst_device_provider_device_add(instance, GST_DEVICE(item->data));
            gst_object_unref(item->data);
        }
        g_list_free(devices);
        return TRUE;
    }

    static GType ProviderType(Provider provider)
    {
        static const auto make = [](Provider which, const char* typeName) {
            static Provider kinds[2];
            kinds[static_cast<int>(which)] = which;
            const GTypeInfo info{
                sizeof(ProviderClass),
                nullptr,
                nullptr,
                [](gpointer klass, gpointer data) {
                    auto* providerClass = static_cast<ProviderClass*>(klass);
                    providerClass->provider = *static_cast<Provider*>(data);
                    providerClass->parent.probe = Probe;
                    providerClass->parent.start = Start;
                    gst_device_provider_class_set_static_metadata(GST_DEVICE_PROVIDER_CLASS(klass), "Test cameras",
                                                                  "Video/Source", "Cameras announced by the tests",
                                                                  "ostrevo");
                },
                nullptr,
                &kinds[static_cast<int>(which)],
                sizeof(GstDeviceProvider),
                0,
                [](GTypeInstance* instance, gpointer klass) {
                    if (reinterpret_cast<ProviderClass*>(klass)->provider == Provider::MediaServer)
                        gst_device_provider_hide_provider(GST_DEVICE_PROVIDER(instance), kDriverName);
                },
                nullptr};
            return g_type_register_static(GST_TYPE_DEVICE_PROVIDER, typeName, &info, GTypeFlags(0));
        };
        static const GType driver = make(Provider::Driver, "OstrevoTestDriverProvider");
        static const GType server = make(Provider::MediaServer, "OstrevoTestServerProvider");
        return provider == Provider::Driver ? driver : server;
    }

    static gboolean RegisterProviders(GstPlugin* plugin)
    {
        return gst_device_provider_register(plugin, kDriverName, GST_RANK_PRIMARY, ProviderType(Provider::Driver))
            && gst_device_provider_register(plugin, kServerName, GST_RANK_PRIMARY + 1,
                                            ProviderType(Provider::MediaServer));
    }
};
