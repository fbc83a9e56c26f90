/*
 * Serves the module's one plugin factory as a static object: a table of function pointers,
 * kMethods, nested so each later factory interface version begins with the earlier one's methods,
 * and one record, factory, that points at it. A single module-wide atomic counter holds every
 * reference to that record, and no release frees anything. The class queries answer index 0 only
 * and fill fixed-size fields padded with zeros. createInstance builds a Plugin and hands it out
 * through the plugin's own queryInterface.
 */
#include "vst3/factory.h"

#include <atomic>
#include <cstring>
#include <string_view>

#include "vst3/plugin.h"
#include "vst3/string128.h"

namespace vexobit::vst3 {

// The version macro is expanded only here; other files see the extern declaration in factory.h.
const char* const kClassVersion = VEXOBIT_VST3_VERSION;

namespace {

// Relaxed ordering is enough because reaching zero triggers nothing and the count guards no other
// memory.
std::atomic<uint32> references{0};

// Compares raw ID bytes, so `a` must point at b.size() readable bytes.
bool sameUid(const void* a, const Uid& b) { return std::memcmp(a, b.data(), b.size()) == 0; }

// Copies `text` into a fixed field, cut to leave a terminator; the rest is zero.
template <std::size_t N>
void writeField(char8 (&field)[N], std::string_view text) {
    // Zeroing first pads a short text with zeros. For N = 64 and a 70-character text, 63 bytes are
    // copied and field[63] stays 0.
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// Serves PClassInfo, PClassInfo2 and PClassInfoW alike, each having cid, cardinality and category;
// fields the caller leaves unwritten read as empty.
template <typename Info>
void describeClass(Info& info) {
    std::memset(&info, 0, sizeof info);
    std::memcpy(info.cid, kVexobitClassId.data(), kVexobitClassId.size());
    info.cardinality = kManyInstances;
    writeField(info.category, kVstAudioEffectClass);
}

// Declared ahead so kMethods can name it.
tresult VST3_CALL queryInterface(void* self, const TUID iid, void** obj);
// Both ignore `self` because every reference shares one count. After two acquires and one release,
// release answers 1.
uint32 VST3_CALL addRef(void*) { return references.fetch_add(1, std::memory_order_relaxed) + 1; }
uint32 VST3_CALL release(void*) { return references.fetch_sub(1, std::memory_order_relaxed) - 1; }

// kUnicode tells the host the class can also be read through getClassInfoUnicode.
tresult VST3_CALL getFactoryInfo(void*, PFactoryInfo* info) {
    if (!info) return kInvalidArgument;
    writeField(info->vendor, kVendor);
    writeField(info->url, kVendorUrl);
    writeField(info->email, kVendorEmail);
    info->flags = kUnicode;
    return kResultOk;
}

// With one class, every getClassInfo variant accepts index 0 only.
int32 VST3_CALL countClasses(void*) { return 1; }

tresult VST3_CALL getClassInfo(void*, int32 index, PClassInfo* info) {
    if (!info || index != 0) return kInvalidArgument;
    describeClass(*info);
    writeField(info->name, kClassName);
    return kResultOk;
}

tresult VST3_CALL getClassInfo2(void*, int32 index, PClassInfo2* info) {
    if (!info || index != 0) return kInvalidArgument;
    describeClass(*info);
    writeField(info->name, kClassName);
    writeField(info->subCategories, kSubCategories);
    writeField(info->vendor, kVendor);
    writeField(info->version, kClassVersion);
    writeField(info->sdkVersion, kVstVersionString);
    return kResultOk;
}

// name, vendor and version are 64-character UTF-16 fields here, but subCategories stays char8, so
// it takes writeField.
tresult VST3_CALL getClassInfoUnicode(void*, int32 index, PClassInfoW* info) {
    if (!info || index != 0) return kInvalidArgument;
    describeClass(*info);
    writeString(kClassName, info->name, 64);
    writeField(info->subCategories, kSubCategories);
    writeString(kVendor, info->vendor, 64);
    writeString(kClassVersion, info->version, 64);
    writeString(kVstVersionString, info->sdkVersion, 64);
    return kResultOk;
}

tresult VST3_CALL createInstance(void*, FIDString cid, FIDString iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid) return kInvalidArgument;
    if (!sameUid(cid, kVexobitClassId)) return kNoInterface;
    // Plugin::create starts the count at 1. A successful query raises it to 2, and the release
    // below leaves the host's 1; a refused iid takes it to 0 and deletes the plugin.
    Plugin* plugin = Plugin::create();
    if (!plugin) return kOutOfMemory;
    const tresult result = plugin->queryInterface(iid, obj);
    plugin->release();  // the creation's reference; the object lives on if the query added one
    return result;
}

// The host's context is of no use to a factory with one class of effects.
tresult VST3_CALL setHostContext(void*, FUnknown*) { return kResultOk; }

// The nesting must match the ABI layouts: FUnknown's three, then IPluginFactory's four, then
// getClassInfo2, then the two version-3 methods.
constexpr IPluginFactory3Methods kMethods = {
    {{{queryInterface, addRef, release}, getFactoryInfo, countClasses, getClassInfo, createInstance}, getClassInfo2},
    getClassInfoUnicode,
    setHostContext,
};
IPluginFactory3 factory{&kMethods};

// Answers the same record for any of the four factory IDs and adds a reference; for any other ID,
// obj stays null.
tresult VST3_CALL queryInterface(void* self, const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!iid) return kInvalidArgument;
    if (!sameUid(iid, kFUnknownIid) && !sameUid(iid, kIPluginFactoryIid) && !sameUid(iid, kIPluginFactory2Iid) &&
        !sameUid(iid, kIPluginFactory3Iid))
        return kNoInterface;
    addRef(self);
    *obj = self;
    return kResultOk;
}

}  // namespace

// The first call raises the count from 0 to 1.
IPluginFactory* acquireFactory() noexcept {
    addRef(&factory);
    // The versions of the factory interface share one record: each method
    // table begins with the one before it.
    return reinterpret_cast<IPluginFactory*>(&factory);
}

// A relaxed snapshot, which other threads may change at once.
uint32 factoryReferences() noexcept { return references.load(std::memory_order_relaxed); }

}  // namespace vexobit::vst3
