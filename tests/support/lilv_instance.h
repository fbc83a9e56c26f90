// One instance of an LV2 plug-in made through lilv, owned for a scope: at
// its end the instance is deactivated (when it was activated) and freed.
// An instance that could not be made is null, and every call on it does
// nothing.
#pragma once

#include <lilv/lilv.h>

namespace vexobit::test {

class OwnedLilvInstance {
public:
    // Instantiates `plugin` (null gives a null instance) at `sampleRate`
    // with the null-terminated `features`, or none. Not yet active: ports
    // may be connected first, as some plug-ins read them in activate.
    OwnedLilvInstance(const LilvPlugin* plugin, double sampleRate, const LV2_Feature* const* features = nullptr)
        : instance(plugin ? lilv_plugin_instantiate(plugin, sampleRate, features) : nullptr) {}
    ~OwnedLilvInstance() {
        if (!instance) return;
        if (active) lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }
    OwnedLilvInstance(const OwnedLilvInstance&) = delete;
    OwnedLilvInstance& operator=(const OwnedLilvInstance&) = delete;

    // Null when the plug-in refused to instantiate.
    LilvInstance* get() const { return instance; }

    // Activates the instance, once; later calls do nothing.
    void activate() {
        if (!instance || active) return;
        lilv_instance_activate(instance);
        active = true;
    }

private:
    LilvInstance* instance;
    bool active = false;
};

}  // namespace vexobit::test
