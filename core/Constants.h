// Every fixed value of the program, in one place.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zv {

// The stream.
inline constexpr std::uint16_t kStreamPort = 8082;
inline constexpr std::string_view kStreamAddress = "http://127.0.0.1:8082";
inline constexpr std::string_view kBoundary = "myboundary";

// Reading the request, which the server does only for the HTTP options (snapshot, credentials,
// CORS, timestamps). A request head of a real client takes well under a kilobyte; a client has
// this long, from the connection's start, to send all of its head.
inline constexpr std::size_t kRequestHeadLimitBytes = 8 * 1024;
inline constexpr std::chrono::milliseconds kRequestTimeLimit{5000};
// After a reply that ends the connection, what the client still sends is read and dropped for at
// most this long and this much, so that closing with unread bytes does not reset the connection
// and destroy the reply before the client has read it.
inline constexpr std::chrono::milliseconds kCloseLingerTime{2000};
inline constexpr std::size_t kCloseLingerLimitBytes = 256 * 1024;
// The realm a client is asked to give credentials for.
inline constexpr std::string_view kAuthRealm = "Zembroview";

// The frame.
inline constexpr int kFrameWidthPx = 640;
inline constexpr int kFrameHeightPx = 400;
inline constexpr int kJpegQuality = 90;
// What --size and --quality accept. The card is drawn for any size in these bounds: at least
// large enough that its texts stay legible glyphs, at most 8K, and never so long and thin that
// the card's proportions break down. Quality is libjpeg's scale, with baseline tables.
inline constexpr int kFrameMinWidthPx = 64;
inline constexpr int kFrameMaxWidthPx = 7680;
inline constexpr int kFrameMinHeightPx = 40;
inline constexpr int kFrameMaxHeightPx = 4320;
inline constexpr int kFrameMaxAspectRatio = 4;
inline constexpr int kJpegQualityMin = 1;
inline constexpr int kJpegQualityMax = 100;

// The frame is coded in MCUs of 16 x 16 pixels (luminance sampled 2 x 2); where the frame is not
// a whole number of them, the last column and row reach past its edges (encoder/McuEncoder.h).
inline constexpr int kMcuSizePx = 16;
inline constexpr int kMcuPixels = kMcuSizePx * kMcuSizePx;

// The test card's disc at 640 x 400: its centre lies on the corner between four pixels, the
// frame's middle. Other sizes scale it (testcard/CardPlaces.h).
inline constexpr int kDiscCentreXPx = 320;
inline constexpr int kDiscCentreYPx = 200;
inline constexpr int kDiscRadiusPx = 150;

// The test card's font: "Arial", 30 points at 96 dots per inch, which is an em of 40 pixels at
// 640 x 400, scaled with the card at other sizes.
inline constexpr std::string_view kCardFontFamily = "Arial";
inline constexpr double kCardFontEmPx = 40.0;

// What a stream worker's JPEG buffer holds from the start: the 640 x 400 card's frames take 19 to
// 24 KB at quality 90. Other formats start from their first frame's size.
inline constexpr std::size_t kFrameBufferBytes = 28 * 1024;

// The disc's codes kept for each frame format, shared by its connections (encoder/DiscCodes.h):
// a whole turn at 640 x 400 (about 12 MB), and at larger sizes the last few hundred positions,
// a few seconds of a turn, which is what connections drawing near the current tick need.
inline constexpr std::size_t kDiscCodesBudgetBytes = 64 * 1024 * 1024;

// The texts' MCU codes kept for each frame format, shared by its connections
// (encoder/TextMcuCache.h): an entry takes about 450 bytes with its code's block, so this holds
// several thousand, more than the MCUs the digits of the texts make at any one time.
inline constexpr std::size_t kTextMcuCacheBudgetBytes = 4 * 1024 * 1024;

// The stack of each connection's thread. Its deepest path is a format's first frame, where the
// font is loaded and its glyphs rasterised (fontconfig, FreeType, pixman: some tens of KB), or a
// password check; a quarter of a megabyte leaves several times that. Small stacks matter under
// load: the system's default of 8 MB makes each thread's start and end map and unmap that much,
// which costs about three times as much processor time per thread as this size in a burst of
// connections, and the C library keeps only 40 MB of ended threads' stacks for reuse. The
// sanitizers' builds take this many times more, for their larger frames.
inline constexpr std::size_t kWorkerStackBytes = 256 * 1024;
inline constexpr std::size_t kSanitizedStackFactor = 4;

// A stream worker draws its next frame once fewer than this many bytes of the frames before it
// wait unsent in the connection's socket: small, so that frames are fresh when they arrive, and
// no smaller than what keeps a fast reader busy while the next frame is made.
inline constexpr int kNotSentLowWaterBytes = 16 * 1024;

// When a peer that vanished without a word is given up (net/PeerWatch.h): after about a
// minute of silence. An idle connection is first probed after 20 s without a word from the
// peer, so that a paced stream at a frame every 20 s or more often never needs a probe; a live
// peer answers a probe within a round trip, so eight probes 5 s apart leave no doubt, and still
// end the wait at 20 s + 8 x 5 s = 60 s. A busy connection needs no probes and is given up after
// the same 60 s without an acknowledgement.
inline constexpr std::chrono::seconds kKeepAliveIdle{20};
inline constexpr std::chrono::seconds kKeepAliveInterval{5};
inline constexpr int kKeepAliveProbes = 8;
// How often a worker waiting on its socket looks at the peer: the silence is noticed within this.
inline constexpr std::chrono::milliseconds kPeerCheckInterval{1000};

// How long the listener rests while the process is out of descriptors or memory, so that it
// does not spin on a connection it cannot take yet.
inline constexpr std::chrono::milliseconds kAcceptBackoff{50};

// The largest password file the program reads: far more than any list of users needs, and small
// enough that a wrong path (a log, a device) is refused before it is read into memory.
inline constexpr std::size_t kCredentialFileMaxBytes = 1024 * 1024;

// The names of the steps whose failures are reported to the user, each shown before the error's
// own text. They read as the statements of the program's first design, which drew on a bitmap's
// canvas, assigned the bitmap to a JPEG image and saved the image to a stream, and they are kept
// word for word (trailing space included) because users and their scripts know the reports by
// them; the steps themselves now draw and code only what changed.
inline constexpr std::string_view kDrawStepName = "with Bitmap.Canvas ";
inline constexpr std::string_view kCodeStepName = "Image.Assign(Bitmap) ";
inline constexpr std::string_view kSaveStepName = "Image.SaveToStream(Stream) ";
// The listener's steps, each followed by the system's text for the error.
inline constexpr std::string_view kSocketStepName = "Socket server";
inline constexpr std::string_view kBindStepName = "bind error";
inline constexpr std::string_view kListenStepName = "listen error";
inline constexpr std::string_view kAcceptStepName = "accept error";

// Connection limits and running out of descriptors or threads.
// A client refused for being over a connection limit is told to try again after this: long
// enough for a stream to end and free its place, short enough that a camera viewer retrying
// does not look broken.
inline constexpr std::chrono::seconds kBusyRetryAfter{5};
// The largest --max-clients and --max-clients-per-address: far beyond what threads and
// descriptors allow on any machine, so that a typing slip is refused rather than taken.
inline constexpr std::size_t kMaxClientsLimit = 1'000'000;
// The most cameras one process serves (--cameras): each is a listener with its own port and
// thread, and a thousand is what one machine's recorders under test are given.
inline constexpr int kMaxCameras = 1000;
// The faults of --fault: the longest duration a fault takes (a stall, a freeze, a delay), the
// highest byte rate a bandwidth limit takes, and the most --fault options at once. A limit
// beyond an hour or a rate beyond 10 GB/s is a typing slip, not a test.
inline constexpr std::chrono::milliseconds kMaxFaultDuration{3'600'000};
inline constexpr std::int64_t kMaxFaultBytesPerSecond = 10'000'000'000;
inline constexpr std::size_t kMaxFaults = 32;
// How many bytes of the entropy-coded data a corrupted frame has changed.
inline constexpr int kCorruptBytesPerFrame = 8;
// A stream under a bandwidth limit is sent in pieces of at most this many bytes, and at least
// one every this long, so that it flows evenly rather than in bursts of whole frames.
inline constexpr std::size_t kPacedPieceMaxBytes = 16 * 1024;
inline constexpr std::chrono::milliseconds kPacedPieceInterval{20};
// At most this many refused connections linger at once (their replies sent, their unread
// bytes drained before the close); beyond it, one is closed at once. It bounds what a flood of
// refused clients can cost the listener.
inline constexpr std::size_t kRefusalLingerMaxSockets = 64;
// At most one line on standard error per reason of refusal in this time, telling how many were
// refused since the last line: a flood must not flood the log too.
inline constexpr std::chrono::seconds kRefusalNoticeInterval{10};
// At most one line a minute while the process stays out of descriptors or threads.
inline constexpr std::chrono::seconds kShortageNoticeInterval{60};

// The password file's hashes and names. Each hash's cost is checked before it is ever hashed, so
// that a line asking for hours of work is refused rather than run. The limits are about a quarter
// to half a second of one core per check on a small server (measured with crypt(3) on a shared
// two-core machine: bcrypt cost 13 435 ms, cost 14 873 ms; SHA-512-crypt at 1,000,000 rounds
// 233 ms, SHA-256-crypt 206 ms; yescrypt of 64 MiB 231 ms, scrypt of 64 MiB 384 ms), since every
// request that brings credentials costs one check and a costlier hash lets a handful of clients
// keep every core busy.
// A user name of the file: far longer than any login, short enough that a line pasted by mistake
// is refused rather than kept in memory as a name.
inline constexpr std::size_t kUserNameMaxBytes = 256;
// bcrypt's cost is the base-2 logarithm of its rounds; 4 is the least crypt takes, and each step
// doubles the time, so 14 would take close to a second per request.
inline constexpr int kBcryptMinCost = 4;
inline constexpr int kBcryptMaxCost = 13;
// SHA-crypt's rounds= (5000 when absent). Below 1000, crypt fails, so such a line could never
// match any password.
inline constexpr std::uint32_t kShaCryptMinRounds = 1000;
inline constexpr std::uint32_t kShaCryptMaxRounds = 1'000'000;
// What one check of a memory-hard hash (yescrypt, scrypt) fills: 128 x N x r bytes, times its
// lanes p and, for yescrypt, its passes t + 1, since each costs about as much again. Debian's
// default yescrypt ($y$j9T$) needs 16 MiB; a few checks at once must fit a small machine's memory.
inline constexpr std::uint64_t kMemoryHardHashMaxBytes = 64ull * 1024 * 1024;
// A check slower than this is reported at start as a warning naming the line: each request with
// credentials then waits that long, which a person notices.
inline constexpr std::chrono::milliseconds kSlowHashCheck{100};

// The password checks under load (auth/LoginGuard.h). Each check is one crypt(3) hash, which
// takes a processor for milliseconds (bcrypt, SHA-512) to tens of them and 16 MiB of memory
// (yescrypt): at most one check runs per processor, so that checks cannot take the processors
// from the streams or memory without bound.
// How many checks may wait for a processor, per processor: enough to absorb a burst of
// logins (a page opening a few streams at once, several viewers starting together) with each
// waiter served within a few hashes' time, and few enough that a flood cannot queue work that
// keeps the processors busy long after it has stopped.
inline constexpr unsigned kHashQueuePerCore = 4;
// How often a check waiting for its turn looks whether its client has gone.
inline constexpr std::chrono::milliseconds kHashWaitSlice{50};
// After failed logins from one client network (IpAddress::ClientNetwork), its next attempts wait
// before their hash: 100 ms after the first failure, doubling with each one after, to at most
// 3.2 s, which leaves a person who mistyped unhurt and a password guesser a few tries a second
// at best. Attempts from such a network also start one at a time, that far apart, so that many
// connections at once gain a guesser nothing; one that would wait longer than the cap is refused
// at once.
inline constexpr std::chrono::milliseconds kLoginBackoffFirst{100};
inline constexpr std::chrono::milliseconds kLoginBackoffCap{3200};
// A network's failures are forgotten after this long without one.
inline constexpr std::chrono::seconds kLoginBackoffForgetAfter{60};
// How many networks the back-off remembers: far more than the clients of a camera; beyond it the
// network whose last failure is oldest is forgotten first. Each takes well under 200 bytes.
inline constexpr std::size_t kLoginBackoffNetworks = 4096;

// The log and the metrics.
// What a log line keeps of a text that comes from a client (a request line, a user name): more
// than any real request line needs, and little enough that a line stays well under PIPE_BUF
// (4096 bytes) even when every byte is escaped, so that one write puts it out whole.
inline constexpr std::size_t kLogFieldLimitBytes = 512;
// At most one line per reason of refusal in this time; the refusals not logged are counted and
// told in the next line of that reason.
inline constexpr std::chrono::seconds kRefusalLogInterval{10};
// A stream adds its frames and bytes to the shared counters at most this often, and at its end:
// fresh enough for any scrape, and no shared write per frame.
inline constexpr std::chrono::milliseconds kSentCountInterval{1000};
// The metrics' listener serves one connection at a time on its own thread, so that its port
// cannot be used to make threads; a scraper sends its request at once, and this bounds how long
// a silent client holds the others up.
inline constexpr std::chrono::milliseconds kMetricsRequestTimeLimit{2000};
// The upper bounds of the first frame's latency histogram, from a quick loopback client to a
// machine that is badly overloaded.
inline constexpr double kFirstFrameBucketsSeconds[] = {0.005, 0.01, 0.025, 0.05, 0.1,
                                                       0.25,  0.5,  1.0,   2.5,  5.0};

// RTSP (--rtsp-port).
// RTP needs a clock rate, so an RTSP session is paced even without --fps: at this rate.
inline constexpr double kRtspFramesPerSecond = 25.0;
// A session with no sign of life for this long is freed: GStreamer's RTSP server's own default.
inline constexpr std::chrono::seconds kRtspSessionTimeout{60};
// The longest session time-out --rtsp-session-timeout takes: a day.
inline constexpr std::chrono::seconds kRtspSessionTimeoutMax{86400};
// How often the expired sessions are looked for, so that one is freed at most this late.
inline constexpr std::chrono::milliseconds kRtspSessionCheckInterval{1000};
// A session's frame is waited for in slices this long, so that a session being torn down at a
// slow rate is not held up until its next frame is due.
inline constexpr std::chrono::milliseconds kRtspFrameWaitSlice{50};
// RFC 2435 gives a frame's sides in units of 8 pixels, in one byte each.
inline constexpr int kRtpJpegUnitPx = 8;
inline constexpr int kRtpJpegMaxSidePx = 255 * kRtpJpegUnitPx;

}  // namespace zv
