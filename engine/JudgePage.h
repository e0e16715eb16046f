#pragma once

#include "CheckEvidence.h"
#include "LinkStatus.h"
#include "PageFetcher.h"

#include <atomic>
#include <string_view>

// A verdict and what the check saw to reach it.
struct PageJudgement {
    LinkStatus status = LinkStatus::NotFound;
    CheckEvidence evidence;
};

// The verdict a downloaded page gives for a link address, with its
// evidence. Every check judges through this one function, so a page gets
// the same verdict and evidence whoever downloaded it. An aborted download
// says nothing about the page: callers store nothing for it, nor for a
// parse ended by stop (set from another thread).
PageJudgement JudgePage(const FetchResult& page, std::wstring_view linkUrl,
                        const std::atomic<bool>* stop = nullptr);
