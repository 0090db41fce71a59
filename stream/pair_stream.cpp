// SPDX-License-Identifier: GPL-3.0-or-later

#include "stream/pair_stream.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "platform/formats/jpegfile.h"
#include "stream/eye_stream.h"

namespace duo {

namespace {

std::atomic<int> streamedCount{0};
std::atomic<int> bandRowsWanted{0};

// Rows of an output band: about a million pixels, which the pixel operations split over
// their threads, and few enough that the rows held stay a small multiple of one row.
int bandRowsFor(int width)
{
    if (const int wanted = bandRowsWanted; wanted > 0)
        return wanted;
    return std::clamp((1 << 20) / std::max(1, width) + 1, 8, 1024);
}

StreamOutcome written(const QString& reason)
{
    StreamOutcome o;
    o.streamed = true;
    o.writeReason = reason;
    return o;
}

// What each eye's rows are to the pipeline, worked out from the plan before any is read:
// every row of the area it takes, the first row still wanted from each row of the area on (so
// that the rows before it can go), and the ring that holds the most any band takes at once.
struct EyeNeeds {
    int first = 0; // the rows [first, end) are taken at all
    int end = 0;
    std::vector<int> lastOfBand; // per band, the last row it takes; -1 for none
    std::vector<int> wantedFrom; // per area row y0 + i, the first row any row from it on takes
    int capacity = 1;
};

EyeNeeds needsOf(const PairPlan& plan, bool right, int band, int height)
{
    const int y0 = plan.area.top(), rowsInArea = plan.area.height();
    EyeNeeds n;
    n.first = height;
    n.end = 0;
    n.wantedFrom.assign(std::size_t(rowsInArea) + 1, height);
    for (int i = rowsInArea - 1; i >= 0; --i) {
        const RowRange r = right ? plan.rightRows(y0 + i) : plan.leftRows(y0 + i);
        const int from = r.empty() ? height : std::clamp(r.first, 0, height);
        n.wantedFrom[std::size_t(i)] = std::min(from, n.wantedFrom[std::size_t(i) + 1]);
        if (!r.empty()) {
            n.first = std::min(n.first, std::clamp(r.first, 0, height));
            n.end = std::max(n.end, std::clamp(r.end, 0, height));
        }
    }
    n.end = std::max(n.end, n.first);
    for (int i = 0; i < rowsInArea; i += band) {
        int last = -1;
        for (int j = i; j < std::min(rowsInArea, i + band); ++j) {
            const RowRange r = right ? plan.rightRows(y0 + j) : plan.leftRows(y0 + j);
            if (!r.empty())
                last = std::max(last, std::min(r.end, height) - 1);
        }
        n.lastOfBand.push_back(last);
        if (last >= 0)
            n.capacity = std::max(n.capacity, last + 1 - n.wantedFrom[std::size_t(i)]);
    }
    // Room for the decoder to run a band ahead.
    n.capacity += band;
    return n;
}

} // namespace

StreamOutcome streamPair(const PairSources& sources, const PlanMaker& makePlan, const BandTarget& output)
{
    try {
        JpegRows right(sources.rightPath), left(sources.leftPath);
        if (!right.start() || !left.start() || right.orientation() != 1 || left.orientation() != 1)
            return {};
        const QSize size(right.width(), right.height());
        if (QSize(left.width(), left.height()) != size)
            return {};
        const std::optional<PairPlan> made = makePlan(size);
        if (!made || made->area.isEmpty())
            return {};
        const PairPlan& plan = *made;

        BandOutput out;
        ++streamedCount;
        if (const QString e = out.open(output, plan.area.size()); !e.isEmpty())
            return written(e);
        if (out.wantsWhole()) {
            --streamedCount;
            return {};
        }

        const int y0 = plan.area.top(), y1 = plan.area.top() + plan.area.height();
        const int band = bandRowsFor(plan.frame.width());
        const EyeNeeds rn = needsOf(plan, true, band, size.height());
        const EyeNeeds ln = needsOf(plan, false, band, size.height());
        EyeStream rightEye(right, sources.rightPath, sources.rightProfile, sources.conversionShortOfMemory, rn.first,
                           rn.end, rn.capacity);
        EyeStream leftEye(left, sources.leftPath, sources.leftProfile, sources.conversionShortOfMemory, ln.first,
                          ln.end, ln.capacity);
        const int frameWidth = plan.frame.width();
        std::vector<QRgb> composed(std::size_t(frameWidth) * std::size_t(band));

        Decoders decoders(rightEye, leftEye);
        if (!decoders.start()) {
            decoders.join();
            out.cancel();
            --streamedCount;
            return {};
        }
        // A failed eye: the right one's reason is told where both failed, as for whole pictures.
        auto eyeFailure = [&] {
            decoders.join();
            out.cancel();
            const QString r = rightEye.failure();
            StreamOutcome o;
            o.streamed = true;
            o.eyeFailure = r.isEmpty() ? leftEye.failure() : r;
            return o;
        };
        for (int y = y0, b = 0; y < y1; y += band, ++b) {
            const int end = std::min(y1, y + band);
            // Waiting for each band's last rows is waiting for all of them: they come in order.
            const int rLast = rn.lastOfBand[std::size_t(b)], lLast = ln.lastOfBand[std::size_t(b)];
            if ((rLast >= 0 && !rightEye.row(rLast)) || (lLast >= 0 && !leftEye.row(lLast)))
                return eyeFailure();
            plan.make(
                y, end, [&](int r) { return rightEye.row(r); }, [&](int r) { return leftEye.row(r); },
                [&](int r) { return composed.data() + std::size_t(r - y) * std::size_t(frameWidth); });
            const auto* bits = reinterpret_cast<const unsigned char*>(composed.data() + plan.area.left());
            if (const QString e = out.write(bits, std::ptrdiff_t(frameWidth) * 4, end - y); !e.isEmpty()) {
                decoders.join();
                return written(e);
            }
            rightEye.release(rn.wantedFrom[std::size_t(end - y0)]);
            leftEye.release(ln.wantedFrom[std::size_t(end - y0)]);
        }
        // The files are read to their ends before the output is put in place: a damaged tail
        // refuses the pair as the whole-picture decode would.
        if (!rightEye.waitDone() || !leftEye.waitDone())
            return eyeFailure();
        decoders.join();
        if (const QString e = out.commit(); !e.isEmpty())
            return written(e);
        return {.streamed = true, .eyeFailure = {}, .writeReason = {}, .shortOfMemory = false};
    } catch (const std::bad_alloc&) {
        return {.streamed = true, .eyeFailure = {}, .writeReason = {}, .shortOfMemory = true};
    }
}

int pairsStreamed()
{
    return streamedCount;
}

void setStreamBandRows(int rows)
{
    bandRowsWanted = rows;
}

} // namespace duo
