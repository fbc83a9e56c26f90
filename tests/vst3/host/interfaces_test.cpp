// Interface queries and references: one identity whatever interface a host
// asks through, each reference counted once, the object alive until the
// last one goes (the asan build sees any use after an early free) and the
// host's own objects never kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tests/vst3/support/vst3_module.h"

namespace vexobit::test::vst3 {
namespace {

// Every VST3 interface starts with FUnknown's three methods, so casting any interface pointer this
// way lets the tests call queryInterface, addRef and release through whichever interface they
// hold.
FUnknown* asUnknown(void* object) { return static_cast<FUnknown*>(object); }

// Pairs an interface ID with a readable name, so that SCOPED_TRACE can say which query failed.
struct Named {
    const char* name;
    const Uid* iid;
};
// The five interfaces the plug-in object must answer. The tests ask for them from several starting
// pointers and in random order.
const Named kInterfaces[] = {
    {"FUnknown", &kFUnknownIid},        {"IPluginBase", &kIPluginBaseIid},
    {"IComponent", &kIComponentIid},    {"IAudioProcessor", &kIAudioProcessorIid},
    {"IEditController", &kIEditControllerIid},
};

// Every successful query adds a reference, so each obj and back taken in the loops is released
// straight away. Only the identity taken at the start stays held until after the loops.
TEST(Vst3Interfaces, EveryQueryAnswersFromEveryInterfaceWithOneIdentity) {
    Instance plugin;
    ASSERT_NE(plugin.controller, nullptr);
    void* through[] = {plugin.component, plugin.processor, plugin.controller};
    void* identity = nullptr;
    // The identity is taken once, through the component, and every later FUnknown answer is
    // compared with it.
    ASSERT_EQ(asUnknown(plugin.component)->vtbl->queryInterface(plugin.component, kFUnknownIid.data(), &identity),
              kResultOk);
    for (void* from : through) {
        for (const Named& wanted : kInterfaces) {
            SCOPED_TRACE(wanted.name);
            void* obj = nullptr;
            ASSERT_EQ(asUnknown(from)->vtbl->queryInterface(from, wanted.iid->data(), &obj), kResultOk);
            ASSERT_NE(obj, nullptr);
            // Any interface, asked for FUnknown, gives the same identity.
            void* back = nullptr;
            ASSERT_EQ(asUnknown(obj)->vtbl->queryInterface(obj, kFUnknownIid.data(), &back), kResultOk);
            EXPECT_EQ(back, identity);
            asUnknown(back)->vtbl->release(back);
            asUnknown(obj)->vtbl->release(obj);
        }
        // A null output pointer is refused with kInvalidArgument, whatever interface the call goes
        // through.
        EXPECT_EQ(asUnknown(from)->vtbl->queryInterface(from, kIAudioProcessorIid.data(), nullptr), kInvalidArgument);
    }
    asUnknown(identity)->vtbl->release(identity);
    // Each interface record is its own pointer and answers for itself.
    void* processor = nullptr;
    // The controller, asked for IAudioProcessor, must give exactly the processor pointer that
    // Instance already holds, not a new one.
    asUnknown(plugin.controller)->vtbl->queryInterface(plugin.controller, kIAudioProcessorIid.data(), &processor);
    EXPECT_EQ(processor, static_cast<void*>(plugin.processor));
    asUnknown(processor)->vtbl->release(processor);
}

// obj starts pointing at the test's own object, so a plug-in that leaves it untouched on refusal
// fails the null check.
TEST(Vst3Interfaces, UnknownInterfacesAnswerNoInterfaceAndNull) {
    Instance plugin;
    for (const Uid* iid : {&kIBStreamIid, &kIPluginFactoryIid, &kIParameterChangesIid, &kIComponentHandlerIid}) {
        void* obj = &plugin;
        EXPECT_EQ(asUnknown(plugin.component)->vtbl->queryInterface(plugin.component, iid->data(), &obj),
                  kNoInterface);
        EXPECT_EQ(obj, nullptr);
    }
    void* obj = &plugin;
    // A null interface ID is an invalid argument, but the output pointer is still cleared.
    EXPECT_EQ(asUnknown(plugin.component)->vtbl->queryInterface(plugin.component, nullptr, &obj), kInvalidArgument);
    EXPECT_EQ(obj, nullptr);
}

// Each entry in held stands for one reference. About one step in three is an addRef, which pushes
// the same pointer again; the others are queries, which push whatever pointer comes back. With N
// entries, the i-th release after the shuffle must answer N - i - 1, so the last one answers 0 and
// frees the instance.
TEST(Vst3Interfaces, ReferencesTakenAnyWayAreReleasedInAnyOrder) {
    Vst3Module& module = sharedModule();
    PClassInfo info{};
    // Class 0 is the plug-in's only class, and its cid is reused for every seed.
    ASSERT_EQ(module.methods().getClassInfo(module.pluginFactory(), 0, &info), kResultOk);
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        void* first = nullptr;
        ASSERT_EQ(module.methods().createInstance(module.pluginFactory(), info.cid, kIEditControllerIid.data(), &first),
                  kResultOk);
        std::vector<void*> held = {first};
        for (int i = 0; i < 12; ++i) {
            // The next reference is taken through any pointer already held, so references come
            // from every interface, not just the first.
            void* from = held[random() % held.size()];
            if (random() % 3 == 0) {
                asUnknown(from)->vtbl->addRef(from);
                held.push_back(from);
            } else {
                void* obj = nullptr;
                const Named& wanted = kInterfaces[random() % std::size(kInterfaces)];
                ASSERT_EQ(asUnknown(from)->vtbl->queryInterface(from, wanted.iid->data(), &obj), kResultOk);
                held.push_back(obj);
            }
        }
        // Shuffling with the same engine makes the release order depend on the seed while staying
        // reproducible.
        std::shuffle(held.begin(), held.end(), random);
        for (std::size_t i = 0; i < held.size(); ++i) {
            // Each release answers the references still held, whichever
            // interface it came through.
            EXPECT_EQ(asUnknown(held[i])->vtbl->release(held[i]), held.size() - i - 1);
        }
    }
}

// references() counts the test's own reference as well, so 2 means the plug-in holds exactly one.
// Setting the same handler again adds nothing, and replacing it releases the old one. terminate
// lets the current one go. The handler set after terminate is released when the Instance goes out
// of scope.
TEST(Vst3Interfaces, ComponentHandlerIsHeldOnceAndLetGo) {
    ComponentHandler first;
    ComponentHandler second;
    {
        Instance plugin;
        EXPECT_EQ(plugin.e().setComponentHandler(plugin.controller, &first), kResultOk);
        // The handler starts at one reference, so the count of 2 here is the plug-in's single
        // addRef.
        EXPECT_EQ(first.references(), 2u);
        EXPECT_EQ(plugin.e().setComponentHandler(plugin.controller, &first), kResultOk);
        EXPECT_EQ(first.references(), 2u) << "the same handler twice holds it once";
        EXPECT_EQ(plugin.e().setComponentHandler(plugin.controller, &second), kResultOk);
        EXPECT_EQ(first.references(), 1u);
        EXPECT_EQ(second.references(), 2u);
        EXPECT_EQ(plugin.e().base.terminate(plugin.controller), kResultOk);
        EXPECT_EQ(second.references(), 1u) << "terminate lets go of the handler";
        EXPECT_EQ(plugin.e().setComponentHandler(plugin.controller, &first), kResultOk);
    }
    EXPECT_EQ(first.references(), 1u) << "the last release lets go of the handler";
    // The handlers' edit counts stay zero, as nothing in these steps performs an edit.
    EXPECT_EQ(first.edits + second.edits, 0) << "no editor, no edits";
}

}  // namespace
}  // namespace vexobit::test::vst3
