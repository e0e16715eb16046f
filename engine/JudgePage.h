#pragma once

#include "core/CheckEvidence.h"
#include "core/LinkStatus.h"
#include "engine/PageFetcher.h"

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
// parse ended by stop (set from another thread). The page's canonical link
// is resolved against the address it came from: the download's final
// address, or pageUrl for a page that records none. The robots.txt answer
// is left to the caller (see RobotsTxtCache.h), which has the network.
PageJudgement JudgePage(const FetchResult& page, std::wstring_view linkUrl,
                        std::wstring_view pageUrl = {}, const std::atomic<bool>* stop = nullptr);
