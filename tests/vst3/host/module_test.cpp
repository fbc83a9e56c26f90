// The bundle as a host finds it: the binary in its folder, the entry points,
// the factory and what it says of its one class.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/vst3/support/vst3_module.h"

namespace vexobit::test::vst3 {
namespace {

// The class ID the README gives, which projects and presets refer to.
constexpr Uid kClassId = makeUid(0x5B70F9B3, 0x5DCC4369, 0x87D2BF01, 0x58387522);

std::string text(const char16* units, int count) {
    std::string out;
    for (int i = 0; i < count && units[i] != 0; ++i) out += units[i] < 0x80 ? static_cast<char>(units[i]) : '?';
    return out;
}

// Compares the TUID's first b.size() bytes with the Uid, so the byte order of both must match.
bool sameUid(const TUID a, const Uid& b) { return std::memcmp(a, b.data(), b.size()) == 0; }

// The first check prints the expected path when it fails; the second prints the loader's error.
TEST(Vst3Module, BinarySitsInTheBundleFolderForThisPlatform) {
    EXPECT_TRUE(std::filesystem::is_regular_file(binaryOf(builtBundle()))) << binaryOf(builtBundle());
    ASSERT_TRUE(sharedModule().loaded()) << sharedModule().error();
}

// Windows uses the InitDll and ExitDll pair; every other platform is checked for ModuleEntry and
// ModuleExit.
TEST(Vst3Module, ExportsTheEntryPointsAndNothingOfOurs) {
    const ModuleLibrary& library = sharedModule().library();
    EXPECT_NE(library.symbol("GetPluginFactory"), nullptr);
#if defined(_WIN32)
    EXPECT_NE(library.symbol("InitDll"), nullptr);
    EXPECT_NE(library.symbol("ExitDll"), nullptr);
#else
    EXPECT_NE(library.symbol("ModuleEntry"), nullptr);
    EXPECT_NE(library.symbol("ModuleExit"), nullptr);
#endif
    // The VST 2.4 entry belongs to the other module.
    EXPECT_EQ(library.symbol("VSTPluginMain"), nullptr);
    // An internal C++ function's mangled name must not be visible, so only the entry points leak
    // out of the binary.
    EXPECT_EQ(library.symbol("_ZN7vexobit4vst314acquireFactoryEv"), nullptr);
}

TEST(Vst3Module, FactorySaysWhoMadeIt) {
    Vst3Module& module = sharedModule();
    ASSERT_TRUE(module.loaded()) << module.error();
    PFactoryInfo info;
    // Filling the struct with 0x7F means any string field the factory does not write stays
    // unterminated and fails EXPECT_STREQ. So the empty url and email must really be written as
    // empty strings.
    std::memset(&info, 0x7F, sizeof info);
    ASSERT_EQ(module.methods().getFactoryInfo(module.pluginFactory(), &info), kResultOk);
    EXPECT_STREQ(info.vendor, "Dorvi");
    EXPECT_STREQ(info.url, "");
    EXPECT_STREQ(info.email, "");
    // The flags declare exactly kUnicode and nothing more.
    EXPECT_EQ(info.flags, kUnicode);
    EXPECT_EQ(module.methods().getFactoryInfo(module.pluginFactory(), nullptr), kInvalidArgument);
}

TEST(Vst3Module, OneClassDescribedAlikeInEveryVersionOfTheFactory) {
    Vst3Module& module = sharedModule();
    // A null factory3() means the IPluginFactory3 query failed, and the later v3 calls would
    // dereference null; hence ASSERT rather than EXPECT.
    ASSERT_NE(module.factory3(), nullptr) << "the factory offers no IPluginFactory3";
    EXPECT_EQ(module.methods().countClasses(module.pluginFactory()), 1);

    PClassInfo info{};
    ASSERT_EQ(module.methods().getClassInfo(module.pluginFactory(), 0, &info), kResultOk);
    EXPECT_TRUE(sameUid(info.cid, kClassId));
    EXPECT_EQ(info.cardinality, kManyInstances);
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_STREQ(info.name, "Vexobit");

    // IPluginFactory3's vtable contains the IPluginFactory2 methods as its factory2 member. That
    // is how getClassInfo2 is reached through the same v3 pointer.
    IPluginFactory3* v3 = module.factory3();
    const IPluginFactory3Methods& methods = *v3->vtbl;
    PClassInfo2 info2{};
    ASSERT_EQ(methods.factory2.getClassInfo2(v3, 0, &info2), kResultOk);
    EXPECT_TRUE(sameUid(info2.cid, kClassId));
    EXPECT_EQ(info2.cardinality, kManyInstances);
    EXPECT_STREQ(info2.category, "Audio Module Class");
    EXPECT_STREQ(info2.name, "Vexobit");
    EXPECT_EQ(info2.classFlags, 0u) << "one object cannot be split across computers";
    EXPECT_STREQ(info2.subCategories, "Fx|Distortion");
    EXPECT_STREQ(info2.vendor, "Dorvi");
    EXPECT_STREQ(info2.version, VEXOBIT_PROJECT_VERSION);
    EXPECT_STREQ(info2.sdkVersion, "VST 3.7.7");

    PClassInfoW infoW{};
    ASSERT_EQ(methods.getClassInfoUnicode(v3, 0, &infoW), kResultOk);
    EXPECT_TRUE(sameUid(infoW.cid, kClassId));
    EXPECT_STREQ(infoW.category, "Audio Module Class");
    // The wide fields are read at most 64 units deep. Any non-ASCII unit would show as '?' and
    // fail the comparison.
    EXPECT_EQ(text(infoW.name, 64), "Vexobit");
    EXPECT_STREQ(infoW.subCategories, "Fx|Distortion");
    EXPECT_EQ(text(infoW.vendor, 64), "Dorvi");
    EXPECT_EQ(text(infoW.version, 64), VEXOBIT_PROJECT_VERSION);
    EXPECT_EQ(text(infoW.sdkVersion, 64), "VST 3.7.7");

    // Index 1 is one past the only class, so it must be refused just like -1 and 1000, by each of
    // the three getters.
    for (int32 index : {-1, 1, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(module.methods().getClassInfo(module.pluginFactory(), index, &info), kInvalidArgument);
        EXPECT_EQ(methods.factory2.getClassInfo2(v3, index, &info2), kInvalidArgument);
        EXPECT_EQ(methods.getClassInfoUnicode(v3, index, &infoW), kInvalidArgument);
    }
    // A null host context is accepted.
    EXPECT_EQ(methods.setHostContext(v3, nullptr), kResultOk);
}

// Each of the four factory interfaces must come back as the factory pointer itself. Each query
// adds a reference, which is released at once.
TEST(Vst3Module, FactoryAnswersEachOfItsInterfacesWithOneObject) {
    Vst3Module& module = sharedModule();
    IPluginFactory* factory = module.pluginFactory();
    for (const Uid* iid : {&kFUnknownIid, &kIPluginFactoryIid, &kIPluginFactory2Iid, &kIPluginFactory3Iid}) {
        void* obj = nullptr;
        ASSERT_EQ(module.methods().unknown.queryInterface(factory, iid->data(), &obj), kResultOk);
        EXPECT_EQ(obj, factory);
        module.methods().unknown.release(obj);
    }
    // obj starts non-null so the test sees the factory clear it when refusing IComponent.
    void* obj = &module;
    EXPECT_EQ(module.methods().unknown.queryInterface(factory, kIComponentIid.data(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
}

// addRef and release answer the new count. If held is 3, the calls answer 4, 3 and 2, which leaves
// the factory where it was before the test.
TEST(Vst3Module, FactoryReferencesCountUpAndDown) {
    Vst3Module& module = sharedModule();
    IPluginFactory* factory = module.pluginFactory();
    const uint32 held = module.methods().unknown.addRef(factory);
    EXPECT_EQ(module.methods().unknown.addRef(factory), held + 1);
    EXPECT_EQ(module.methods().unknown.release(factory), held);
    EXPECT_EQ(module.methods().unknown.release(factory), held - 1);
}

TEST(Vst3Module, CreateInstanceRefusesWhatItCannotMake) {
    Vst3Module& module = sharedModule();
    IPluginFactory* factory = module.pluginFactory();
    const auto create = module.methods().createInstance;
    // An ID that is not the plug-in's class, used to check that unknown classes are refused.
    const Uid otherClass = makeUid(1, 2, 3, 4);
    struct Case {
        const char* what;
        FIDString cid;
        FIDString iid;
        tresult expected;
    };
    const Case cases[] = {
        {"another class", otherClass.data(), kIComponentIid.data(), kNoInterface},
        {"an interface the class lacks", kClassId.data(), kIBStreamIid.data(), kNoInterface},
        {"no class", nullptr, kIComponentIid.data(), kInvalidArgument},
        {"no interface", kClassId.data(), nullptr, kInvalidArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts obj non-null, so every refusal must also clear it.
        void* obj = &module;
        EXPECT_EQ(create(factory, c.cid, c.iid, &obj), c.expected);
        EXPECT_EQ(obj, nullptr);
    }
    // A null output pointer is refused even when the class and interface are both valid.
    EXPECT_EQ(create(factory, kClassId.data(), kIComponentIid.data(), nullptr), kInvalidArgument);
}

// Whichever interface createInstance is asked for first, the instance is made and comes back
// holding exactly one reference.
TEST(Vst3Module, EachInterfaceOfTheClassCanBeAskedForFirst) {
    Vst3Module& module = sharedModule();
    for (const Uid* iid : {&kFUnknownIid, &kIComponentIid, &kIAudioProcessorIid, &kIEditControllerIid}) {
        void* obj = nullptr;
        ASSERT_EQ(module.methods().createInstance(module.pluginFactory(), kClassId.data(), iid->data(), &obj),
                  kResultOk);
        ASSERT_NE(obj, nullptr);
        // The only reference: this release frees the instance.
        EXPECT_EQ(static_cast<FUnknown*>(obj)->vtbl->release(obj), 0u);
    }
}

}  // namespace
}  // namespace vexobit::test::vst3
