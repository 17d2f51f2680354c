// The media ids of one stream (its RTP SSRCs), of which its media type uses the video id, the
// audio id or both.
#pragma once

#include <cstdint>
#include <vector>

#include "avesdk.h"

namespace ave {

inline std::vector<uint32_t> streamSsrcs(int mediaType, uint32_t videoId, uint32_t audioId) {
    std::vector<uint32_t> ssrcs;
    if (mediaType != AVE_MEDIA_AUDIO) ssrcs.push_back(videoId);
    if (mediaType != AVE_MEDIA_VIDEO) ssrcs.push_back(audioId);
    return ssrcs;
}

// Whether the ids a caller names are the stream's; the id of a half the stream does not carry is
// not compared.
inline bool streamIdsMatch(int mediaType, uint32_t videoId, uint32_t audioId, uint32_t namedVideoId,
                           uint32_t namedAudioId) {
    const bool video = mediaType == AVE_MEDIA_AUDIO || namedVideoId == videoId;
    const bool audio = mediaType == AVE_MEDIA_VIDEO || namedAudioId == audioId;
    return video && audio;
}

}  // namespace ave
