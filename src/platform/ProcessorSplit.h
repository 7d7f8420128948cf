#pragma once
// A long piece of background work at the start (the first attachment of the database)
// shares no processor with the threads that draw the windows. On machines whose
// scheduler places a woken thread on the processor it ran on before, a window thread
// woken by the display server waited there behind the background work for milliseconds at
// a time, and every round trip of the splash screen paid for it.
#include <memory>

namespace platform {

class ProcessorSplit {
public:
    // Gives every thread of the process the processors it may use but one, kept for the
    // background thread. Nothing is split with fewer than two processors.
    ProcessorSplit();
    // Ends the split if it was not ended.
    ~ProcessorSplit();
    ProcessorSplit(const ProcessorSplit&) = delete;
    ProcessorSplit& operator=(const ProcessorSplit&) = delete;

    // Whether the threads were split.
    bool split() const;
    // Called by the background thread: it moves to the processor kept for it.
    void enterBackground() const;
    // Gives every thread of the process, the ones made meanwhile among them, the
    // processors the process had before. Once only; from any thread.
    void end();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
