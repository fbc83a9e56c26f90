// Loads the built module file as a host does and drives an instance only
// through the record.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "framework/vst_abi.h"
#include "tests/support/module_library.h"

namespace {

// These are globals because the callback is a plain function with no context. SetUp resets both
// for every test.
VstIntPtr answerVersion = 2400;
int hostCallsWithNullRecord = 0;

// Counts version queries made with a null record, that is, before an instance exists. Every other
// opcode gets 0.
VstIntPtr VSTCALLBACK host(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    if (opcode == 1 /* audioMasterVersion */) {
        if (!effect) ++hostCallsWithNullRecord;
        return answerVersion;
    }
    return 0;
}

class Module : public testing::Test {
protected:
    void SetUp() override {
        module = std::make_unique<vexobit::test::ModuleLibrary>(VEXOBIT_MODULE_PATH);
        ASSERT_TRUE(module->loaded()) << module->error();
        pluginMain = module->function<VstPluginMainProc>("VSTPluginMain");
        // Both export names are looked up. The first test requires them to give the same address.
        legacyMain = module->function<VstPluginMainProc>("main");
        answerVersion = 2400;
        hostCallsWithNullRecord = 0;
    }
    std::unique_ptr<vexobit::test::ModuleLibrary> module;
    VstPluginMainProc pluginMain = nullptr;
    VstPluginMainProc legacyMain = nullptr;
};

TEST_F(Module, ExportsBothEntryNamesForTheSameFunction) {
    ASSERT_NE(pluginMain, nullptr);
    EXPECT_EQ(pluginMain, legacyMain);
    // Nothing else of ours is visible.
    EXPECT_EQ(module->symbol("createEffect"), nullptr);
    EXPECT_EQ(module->symbol("moduleHandle"), nullptr);
}

TEST_F(Module, RefusesHostsThatAnswerNoVersionOrHaveNoCallback) {
    answerVersion = 0;
    // When the host's version answer is 0, the entry asks exactly once, with a null record, and
    // then returns null.
    EXPECT_EQ(pluginMain(host), nullptr);
    EXPECT_EQ(hostCallsWithNullRecord, 1);
    EXPECT_EQ(pluginMain(nullptr), nullptr);
}

TEST_F(Module, HostSessionThroughTheRecord) {
    // The same host session runs through each export name: create, open, set rate and block size,
    // switch on, set parameters, process 20 blocks, switch off, close.
    for (VstPluginMainProc entry : {pluginMain, legacyMain}) {
        AEffect* e = entry(host);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(hostCallsWithNullRecord, 1);
        hostCallsWithNullRecord = 0;
        EXPECT_EQ(e->magic, kEffectMagic);
        EXPECT_EQ(e->uniqueID, fourCharCode('v', 'x', 'b', 't'));
        EXPECT_EQ(e->numParams, 3);

        e->dispatcher(e, effOpen, 0, 0, nullptr, 0);
        e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        e->dispatcher(e, effSetBlockSize, 0, 256, nullptr, 0);
        e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0);
        e->setParameter(e, 0, 0.8f);
        e->setParameter(e, 1, 0.25f);
        e->setParameter(e, 2, 0.5f);
        // The 0.25 reads back exactly, so the rate setting is stored as sent.
        EXPECT_EQ(e->getParameter(e, 1), 0.25f);

        // The left input carries a sine and the right input stays silent, yet the two outputs must
        // match sample for sample.
        std::vector<float> in0(256), in1(256, 0.0f), out0(256), out1(256);
        float* ins[] = {in0.data(), in1.data()};
        float* outs[] = {out0.data(), out1.data()};
        float peak = 0;
        for (int block = 0; block < 20; ++block) {
            // block*256+i is the running sample index, so the sine advances 0.05 radians per
            // sample without a jump between blocks.
            for (int i = 0; i < 256; ++i) in0[i] = std::sin(0.05f * static_cast<float>(block * 256 + i));
            e->processReplacing(e, ins, outs, 256);
            for (int i = 0; i < 256; ++i) {
                ASSERT_EQ(out0[i], out1[i]);
                peak = std::max(peak, std::fabs(out0[i]));
            }
        }
        EXPECT_GT(peak, 0.05f);  // slew-limited, but not silent
        // The sine peaks at 1 and output gain 0.5 is set, so the bound is 0.5 with 25% slack,
        // which is 0.625.
        EXPECT_LE(peak, 0.5f * 1.25f);

        e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0);
        EXPECT_EQ(e->dispatcher(e, effClose, 0, 0, nullptr, 0), 1);
    }
}

TEST_F(Module, InstancesAreIndependent) {
    AEffect* a = pluginMain(host);
    AEffect* b = pluginMain(host);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    a->setParameter(a, 2, 0.0f);
    // b's output gain still reads its default of 1.0 after a's was set to 0, so instances keep
    // separate parameters.
    EXPECT_EQ(b->getParameter(b, 2), 1.0f);
    a->dispatcher(a, effClose, 0, 0, nullptr, 0);
    b->dispatcher(b, effClose, 0, 0, nullptr, 0);
}

}  // namespace
