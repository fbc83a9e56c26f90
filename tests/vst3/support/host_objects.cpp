/*
 * In-memory host objects that the tests hand to the plug-in through C-style method tables: a byte
 * stream, per-parameter change queues and a component handler that counts callbacks. Each object
 * starts with its interface record, which points at a static methods table. The plug-in calls
 * those static functions with self set to the interface pointer, and of() casts that pointer back
 * to the object. answerQuery gives all three types the same FUnknown behaviour. ParameterChanges
 * is filled with add() before being passed to process, and clear() makes it reusable.
 */
#include "tests/vst3/support/host_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace vexobit::test::vst3 {

namespace {

// Only b.size() bytes are compared, so a must be at least that long.
bool sameUid(const TUID a, const Uid& b) { return std::memcmp(a, b.data(), b.size()) == 0; }

template <typename Object, typename Interface>
Object* of(void* self) {
    // Going through Interface* first makes the downcast apply the right base-class offset, so self
    // must really be the Interface part of an Object.
    return static_cast<Object*>(static_cast<Interface*>(self));
}

// queryInterface of a host object that offers FUnknown and one interface.
template <typename Object, typename Interface>
tresult answerQuery(void* self, const TUID iid, void** obj, const Uid& own) {
    // *obj is cleared before any other check, so every refusal leaves the caller with null.
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    // A null iid, or any iid other than FUnknown's or the object's own, is refused. Both accepted
    // iids return the same self pointer.
    if (!iid || !(sameUid(iid, kFUnknownIid) || sameUid(iid, own))) return kNoInterface;
    *obj = self;
    Interface* record = static_cast<Interface*>(self);
    // The reference is taken through the object's own table, so it is counted the same way as a
    // host addRef.
    record->vtbl->unknown.addRef(self);
    return kResultOk;
}

}  // namespace

// ---- MemoryStream ---------------------------------------------------------

MemoryStream::MemoryStream() : IBStream{&methods} {}
MemoryStream::MemoryStream(std::vector<std::uint8_t> initial) : IBStream{&methods}, bytes(std::move(initial)) {}

tresult VST3_CALL MemoryStream::queryInterface(void* self, const TUID iid, void** obj) {
    return answerQuery<MemoryStream, IBStream>(self, iid, obj, kIBStreamIid);
}
uint32 VST3_CALL MemoryStream::addRef(void* self) { return of<MemoryStream, IBStream>(self)->addReference(); }
uint32 VST3_CALL MemoryStream::release(void* self) { return of<MemoryStream, IBStream>(self)->dropReference(); }

// *numBytesRead is zeroed first, so every failing path reports 0 bytes. failReads is checked
// before the arguments, so a failing stream returns kResultFalse even for bad arguments.
tresult VST3_CALL MemoryStream::read(void* self, void* buffer, int32 numBytes, int32* numBytesRead) {
    MemoryStream* stream = of<MemoryStream, IBStream>(self);
    if (numBytesRead) *numBytesRead = 0;
    if (stream->failReads) return kResultFalse;
    if (!buffer || numBytes < 0) return kInvalidArgument;
    // A seek may leave position past the end; the min makes left 0 then. For example, size 36 at
    // position 40 reads 0 bytes and still returns kResultOk.
    const std::size_t left = stream->bytes.size() - std::min(stream->position, stream->bytes.size());
    const std::size_t n =
        std::min({left, static_cast<std::size_t>(numBytes), static_cast<std::size_t>(stream->readChunk)});
    if (n > 0) std::memcpy(buffer, stream->bytes.data() + stream->position, n);
    stream->position += n;
    if (numBytesRead) *numBytesRead = static_cast<int32>(n);
    return kResultOk;
}

// Writes go at position and grow the vector as needed. Writing 4 bytes at position 40 of a 36-byte
// stream makes it 44 bytes, and the resize zero-fills bytes 36–39.
tresult VST3_CALL MemoryStream::write(void* self, void* buffer, int32 numBytes, int32* numBytesWritten) {
    MemoryStream* stream = of<MemoryStream, IBStream>(self);
    if (numBytesWritten) *numBytesWritten = 0;
    if (stream->failWrites) return kResultFalse;
    if (!buffer || numBytes < 0) return kInvalidArgument;
    const auto* from = static_cast<const std::uint8_t*>(buffer);
    if (stream->bytes.size() < stream->position + static_cast<std::size_t>(numBytes))
        stream->bytes.resize(stream->position + static_cast<std::size_t>(numBytes));
    std::copy(from, from + numBytes, stream->bytes.begin() + static_cast<std::ptrdiff_t>(stream->position));
    stream->position += static_cast<std::size_t>(numBytes);
    if (numBytesWritten) *numBytesWritten = numBytes;
    return kResultOk;
}

tresult VST3_CALL MemoryStream::seek(void* self, int64 pos, int32 mode, int64* result) {
    MemoryStream* stream = of<MemoryStream, IBStream>(self);
    // Any mode other than kIBSeekSet or kIBSeekCur counts from the end.
    const int64 base = mode == kIBSeekSet   ? 0
                       : mode == kIBSeekCur ? static_cast<int64>(stream->position)
                                            : static_cast<int64>(stream->bytes.size());
    // Only a negative target is refused; a target past the end is kept, and read and write handle
    // it.
    if (base + pos < 0) return kInvalidArgument;
    stream->position = static_cast<std::size_t>(base + pos);
    if (result) *result = base + pos;
    return kResultOk;
}

tresult VST3_CALL MemoryStream::tell(void* self, int64* pos) {
    if (!pos) return kInvalidArgument;
    *pos = static_cast<int64>(of<MemoryStream, IBStream>(self)->position);
    return kResultOk;
}

// The function order must match the layout of IBStreamMethods, because the plug-in calls the
// methods by slot.
const IBStreamMethods MemoryStream::methods = {{queryInterface, addRef, release}, read, write, seek, tell};

// ---- ParameterChanges -----------------------------------------------------

ParameterChanges::ParameterChanges() : IParameterChanges{&methods} {}

// A change joins the queue for its id among the used slots, or else takes the next free slot.
// Points keep call order and are not sorted by offset. On overflow the ASSERT_LT records a failure
// and returns from add, so nothing is written past the room.
void ParameterChanges::add(const Change& change) {
    auto queue = std::find_if(queues.begin(), queues.begin() + used, [&](const Queue& q) { return q.id == change.id; });
    if (queue == queues.begin() + used) {
        ASSERT_LT(used, kMaxQueues) << "more parameters than the test host has room for";
        queue->id = change.id;
        queue->count = 0;
        ++used;
    }
    ASSERT_LT(queue->count, kMaxPoints) << "more points than the test host has room for";
    queue->offsets[static_cast<std::size_t>(queue->count)] = change.offset;
    queue->values[static_cast<std::size_t>(queue->count)] = change.value;
    ++queue->count;
}

// Only used is reset. A slot is reinitialized (id set, count set to 0) when add next claims it.
void ParameterChanges::clear() { used = 0; }

tresult VST3_CALL ParameterChanges::queryInterface(void* self, const TUID iid, void** obj) {
    return answerQuery<ParameterChanges, IParameterChanges>(self, iid, obj, kIParameterChangesIid);
}
uint32 VST3_CALL ParameterChanges::addRef(void* self) {
    return of<ParameterChanges, IParameterChanges>(self)->addReference();
}
uint32 VST3_CALL ParameterChanges::release(void* self) {
    return of<ParameterChanges, IParameterChanges>(self)->dropReference();
}
int32 VST3_CALL ParameterChanges::getParameterCount(void* self) {
    return of<ParameterChanges, IParameterChanges>(self)->used;
}
IParamValueQueue* VST3_CALL ParameterChanges::getParameterData(void* self, int32 index) {
    ParameterChanges* changes = of<ParameterChanges, IParameterChanges>(self);
    // Out-of-range indexes, including negative ones, give null.
    if (index < 0 || index >= changes->used) return nullptr;
    return &changes->queues[static_cast<std::size_t>(index)];
}
// The plug-in only reads its input changes.
IParamValueQueue* VST3_CALL ParameterChanges::addParameterData(void*, const ParamID*, int32* index) {
    if (index) *index = 0;
    ADD_FAILURE() << "the plug-in added parameter data to its input changes";
    return nullptr;
}
const IParameterChangesMethods ParameterChanges::methods = {
    {queryInterface, addRef, release}, getParameterCount, getParameterData, addParameterData};

ParameterChanges::Queue::Queue() : IParamValueQueue{&methods} {}

tresult VST3_CALL ParameterChanges::Queue::queryInterface(void* self, const TUID iid, void** obj) {
    return answerQuery<Queue, IParamValueQueue>(self, iid, obj, kIParamValueQueueIid);
}
uint32 VST3_CALL ParameterChanges::Queue::addRef(void* self) {
    return of<Queue, IParamValueQueue>(self)->addReference();
}
uint32 VST3_CALL ParameterChanges::Queue::release(void* self) {
    return of<Queue, IParamValueQueue>(self)->dropReference();
}
ParamID VST3_CALL ParameterChanges::Queue::getParameterId(void* self) { return of<Queue, IParamValueQueue>(self)->id; }
int32 VST3_CALL ParameterChanges::Queue::getPointCount(void* self) { return of<Queue, IParamValueQueue>(self)->count; }
tresult VST3_CALL ParameterChanges::Queue::getPoint(void* self, int32 index, int32* sampleOffset, ParamValue* value) {
    Queue* queue = of<Queue, IParamValueQueue>(self);
    // Bad indexes and null out-pointers are refused before anything is written.
    if (index < 0 || index >= queue->count || !sampleOffset || !value) return kInvalidArgument;
    *sampleOffset = queue->offsets[static_cast<std::size_t>(index)];
    *value = queue->values[static_cast<std::size_t>(index)];
    return kResultOk;
}
// Adding a point to an input queue fails the test, and the call returns kResultFalse.
tresult VST3_CALL ParameterChanges::Queue::addPoint(void*, int32, ParamValue, int32* index) {
    if (index) *index = 0;
    ADD_FAILURE() << "the plug-in added a point to an input queue";
    return kResultFalse;
}
const IParamValueQueueMethods ParameterChanges::Queue::methods = {
    {queryInterface, addRef, release}, getParameterId, getPointCount, getPoint, addPoint};

// ---- ComponentHandler -----------------------------------------------------

ComponentHandler::ComponentHandler() : IComponentHandler{&methods} {}

tresult VST3_CALL ComponentHandler::queryInterface(void* self, const TUID iid, void** obj) {
    return answerQuery<ComponentHandler, IComponentHandler>(self, iid, obj, kIComponentHandlerIid);
}
uint32 VST3_CALL ComponentHandler::addRef(void* self) {
    return of<ComponentHandler, IComponentHandler>(self)->addReference();
}
uint32 VST3_CALL ComponentHandler::release(void* self) {
    return of<ComponentHandler, IComponentHandler>(self)->dropReference();
}
tresult VST3_CALL ComponentHandler::beginEdit(void* self, ParamID) {
    // All four handler callbacks add to the same edits counter, so it counts calls of every kind
    // together.
    ++of<ComponentHandler, IComponentHandler>(self)->edits;
    return kResultOk;
}
tresult VST3_CALL ComponentHandler::performEdit(void* self, ParamID, ParamValue) {
    ++of<ComponentHandler, IComponentHandler>(self)->edits;
    return kResultOk;
}
tresult VST3_CALL ComponentHandler::endEdit(void* self, ParamID) {
    ++of<ComponentHandler, IComponentHandler>(self)->edits;
    return kResultOk;
}
tresult VST3_CALL ComponentHandler::restartComponent(void* self, int32) {
    ++of<ComponentHandler, IComponentHandler>(self)->edits;
    return kResultOk;
}
const IComponentHandlerMethods ComponentHandler::methods = {
    {queryInterface, addRef, release}, beginEdit, performEdit, endEdit, restartComponent};

}  // namespace vexobit::test::vst3
