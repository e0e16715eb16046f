#pragma once

// While the object lives, every stream open_memstream opens in this process
// fails each write with ENOMEM, as it would when memory runs out. The test
// executable is linked with -Wl,--wrap=open_memstream so that the list
// file's call comes here.
class FailingMemStream {
public:
    FailingMemStream();
    ~FailingMemStream();
    FailingMemStream(const FailingMemStream&) = delete;
    FailingMemStream& operator=(const FailingMemStream&) = delete;
};
