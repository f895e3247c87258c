// Keyframed animation sets and the controller that blends them onto frames.
#include "d3dx9anim.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

namespace
{

// Samples keyframed scale, rotation and translation and blends them by track weight into matrices
// the caller registered. Time flows one way: AdvanceTime moves the controller clock, applies due
// events to track speed, weight and enable state, moves each enabled track, then samples the sets
// and writes every registered matrix. Sets keep keys in ticks while tracks and the controller
// count seconds, and GetSRT converts between them. Outputs are matched to a set's animations by
// name, and the match is cached until the outputs change. Outputs and sets must be registered
// before an advance can move anything.
constexpr double kDefaultTicksPerSecond = 4800.0;

// Floats widen to double with NaN and infinity intact, so one overload serves key times, weights
// and lengths.
bool Finite(double v)
{
    return std::isfinite(v);
}

// Copies the keys into ascending time order, which Bracket's binary search and Add's use of the
// last key both need. A null array gives an empty channel whatever the count.
template <class Key>
std::vector<Key> SortedKeys(const Key* keys, UINT count)
{
    std::vector<Key> out;
    if (!keys)
        return out;
    out.reserve(count);
    // A NaN time would break the ordering the sort and the search rely on, so such keys are
    // dropped here.
    for (UINT i = 0; i < count; ++i)
        if (Finite(keys[i].Time))
            out.push_back(keys[i]);
    // Stable, so keys that share a time keep the caller's order.
    std::stable_sort(out.begin(), out.end(), [](const Key& a, const Key& b) { return a.Time < b.Time; });
    return out;
}

// Index of the last key at or before t, and how far t is towards the next.
template <class Key>
bool Bracket(const std::vector<Key>& keys, double t, size_t* i, float* s)
{
    if (keys.empty())
        return false;
    if (t <= keys.front().Time || keys.size() == 1)
    {
        *i = 0;
        *s = 0.0f;
        return true;
    }
    if (t >= keys.back().Time)
    {
        *i = keys.size() - 1;
        *s = 0.0f;
        return true;
    }
    // The first key later than t. With keys at 0, 10, 10 and 20, t = 10 lands on index 3, so i = 2
    // and the later duplicate wins: two keys at one time make a jump. With t = 15, i is again 2
    // and s = 5 / 10 = 0.5.
    auto it = std::upper_bound(keys.begin(), keys.end(), t, [](double v, const Key& k) { return v < k.Time; });
    const size_t hi = static_cast<size_t>(it - keys.begin());
    *i = hi - 1;
    const double span = keys[hi].Time - keys[hi - 1].Time;
    *s = span > 0.0 ? static_cast<float>((t - keys[hi - 1].Time) / span) : 0.0f;
    return true;
}

D3DXVECTOR3 Lerp(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float s)
{
    return D3DXVECTOR3(a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s);
}

// One animation per output name, each with three independent key channels. Positions come in as
// seconds and are scaled by ticks_ to reach key times.
class KeyframedSet final : public CRefCounted<ID3DXAnimationSet>
{
public:
    // A rate that is zero, negative or not finite falls back to the default, so the division in
    // GetPeriod is defined. At 4800 ticks per second, a key at 2400 is reached at 0.5 s.
    KeyframedSet(const char* name, double ticksPerSecond)
        : name_(name ? name : ""),
          ticks_(Finite(ticksPerSecond) && ticksPerSecond > 0.0 ? ticksPerSecond : kDefaultTicksPerSecond)
    {}

    struct Animation
    {
        std::string output;
        std::vector<D3DXKEY_VECTOR3> scale, translation;
        std::vector<D3DXKEY_QUATERNION> rotation;
    };

    // Expects channels already sorted, since the last key is taken as the latest. The set's length
    // is the latest key of any animation, so shorter animations hold their last key until the
    // whole set wraps.
    void Add(Animation a)
    {
        for (const auto* keys : {&a.scale, &a.translation})
            if (!keys->empty())
                lastTick_ = std::max(lastTick_, static_cast<double>(keys->back().Time));
        if (!a.rotation.empty())
            lastTick_ = std::max(lastTick_, static_cast<double>(a.rotation.back().Time));
        animations_.push_back(std::move(a));
    }

    LPCSTR GetName() override { return name_.c_str(); }
    // Measured from tick zero, not from the first key. A set with no key after zero has period 0
    // and counts as a still pose.
    double GetPeriod() override { return lastTick_ > 0.0 ? lastTick_ / ticks_ : 0.0; }
    // Wraps any position into the loop. With a period of 2 s, 5.0 becomes 1.0 and exactly 2.0
    // becomes 0.0.
    double GetPeriodicPosition(double position) override
    {
        const double period = GetPeriod();
        if (!(period > 0.0) || !Finite(position))
            return 0.0;
        // fmod keeps the sign of its first operand: -0.5 with period 2 stays -0.5, and adding the
        // period gives 1.5, so tracks running backwards loop too.
        double p = std::fmod(position, period);
        if (p < 0.0)
            p += period;
        return p;
    }
    UINT GetNumAnimations() override { return static_cast<UINT>(animations_.size()); }
    // The returned pointer belongs to the set; the caller must not free it.
    HRESULT GetAnimationNameByIndex(UINT index, LPCSTR* ppName) override
    {
        if (!ppName || index >= animations_.size())
            return D3DERR_INVALIDCALL;
        *ppName = animations_[index].output.c_str();
        return D3D_OK;
    }
    // Exact, case-sensitive match. If two animations drive the same output, the first one added is
    // found.
    HRESULT GetAnimationIndexByName(LPCSTR pName, UINT* pIndex) override
    {
        if (!pName || !pIndex)
            return D3DERR_INVALIDCALL;
        for (size_t i = 0; i < animations_.size(); ++i)
            if (animations_[i].output == pName)
            {
                *pIndex = static_cast<UINT>(i);
                return D3D_OK;
            }
        return D3DERR_NOTFOUND;
    }
    // A channel without keys leaves its result untouched, so the caller fills in defaults first,
    // as WriteOutputs does with the rest pose. Null pointers skip a channel. The position is not
    // wrapped here; past the ends it clamps.
    HRESULT GetSRT(double position, UINT index, D3DXVECTOR3* pScale, D3DXQUATERNION* pRotation,
                   D3DXVECTOR3* pTranslation) override
    {
        if (index >= animations_.size())
            return D3DERR_INVALIDCALL;
        const Animation& a = animations_[index];
        const double t = Finite(position) ? position * ticks_ : 0.0;
        size_t i;
        float s;
        // Key i + 1 is read only when s is positive, because at the last key there is no next one.
        if (pScale && Bracket(a.scale, t, &i, &s))
            *pScale = s > 0.0f ? Lerp(a.scale[i].Value, a.scale[i + 1].Value, s) : a.scale[i].Value;
        if (pTranslation && Bracket(a.translation, t, &i, &s))
            *pTranslation =
                s > 0.0f ? Lerp(a.translation[i].Value, a.translation[i + 1].Value, s) : a.translation[i].Value;
        if (pRotation && Bracket(a.rotation, t, &i, &s))
        {
            if (s > 0.0f)
                D3DXQuaternionSlerp(pRotation, &a.rotation[i].Value, &a.rotation[i + 1].Value, s);
            else
                *pRotation = a.rotation[i].Value;
        }
        return D3D_OK;
    }

private:
    std::string name_;
    double ticks_;
    double lastTick_ = 0.0;
    std::vector<Animation> animations_;
};

// A registered matrix and the pose it held at registration. The rest pose stands in for channels
// or whole outputs that no active track animates.
struct Output
{
    std::string name;
    // Not owned: it must stay valid for as long as this controller, or a clone sharing it, is
    // advanced.
    D3DXMATRIX* matrix;
    D3DXVECTOR3 restScale, restTranslation;
    D3DXQUATERNION restRotation;
};

// Holds its own reference to the set, apart from the one the controller takes at registration.
struct Track
{
    ID3DXAnimationSet* set = nullptr;
    float weight = 1.0f;
    float speed = 1.0f;
    // Seconds, left unwrapped; it is folded into the set's period when sampled.
    double position = 0.0;
    bool enable = false;
};

enum EventKind
{
    EVENT_Speed,
    EVENT_Weight,
    EVENT_Enable
};

// A scheduled change to one track. Speed and weight events use target, duration and transition,
// while an enable event uses the enable flag and acts at once.
struct Event
{
    D3DXEVENTHANDLE handle;
    UINT track;
    EventKind kind;
    double start, duration;
    float target;
    bool enable;
    D3DXTRANSITION_TYPE transition;
    bool running;
    // The value the ramp starts from, meaningful only once running is set.
    float from;
};

class Controller final : public CRefCounted<ID3DXAnimationController>
{
public:
    Controller(UINT outputs, UINT sets, UINT tracks, UINT events)
        : maxOutputs_(outputs), maxSets_(sets), maxEvents_(events), tracks_(tracks)
    {}
    // A set that is both registered and on a track carries a reference for each, so both loops
    // must release.
    ~Controller() override
    {
        for (Track& t : tracks_)
            if (t.set)
                t.set->Release();
        for (ID3DXAnimationSet* s : sets_)
            s->Release();
    }

    UINT GetMaxNumAnimationOutputs() override { return maxOutputs_; }
    UINT GetMaxNumAnimationSets() override { return maxSets_; }
    UINT GetMaxNumTracks() override { return static_cast<UINT>(tracks_.size()); }
    UINT GetMaxNumEvents() override { return maxEvents_; }

    // Captures the matrix's current contents as the rest pose, so the caller must fill it in
    // before registering; later edits to it are overwritten by the next advance.
    HRESULT RegisterAnimationOutput(LPCSTR pName, D3DXMATRIX* pMatrix) override
    {
        if (!pName || !pMatrix || outputs_.size() >= maxOutputs_)
            return D3DERR_INVALIDCALL;
        Output o{pName, pMatrix, {}, {}, {}};
        // When the matrix can't be split, the rest pose keeps its translation with unit scale and
        // no rotation.
        if (FAILED(D3DXMatrixDecompose(&o.restScale, &o.restRotation, &o.restTranslation, pMatrix)))
        {
            o.restScale = D3DXVECTOR3(1, 1, 1);
            D3DXQuaternionIdentity(&o.restRotation);
            o.restTranslation = D3DXVECTOR3(pMatrix->_41, pMatrix->_42, pMatrix->_43);
        }
        outputs_.push_back(o);
        // Each cached map has one entry per output, so a new output makes them all too short; they
        // are rebuilt on demand.
        bindings_.clear();
        return D3D_OK;
    }
    HRESULT RegisterAnimationSet(LPD3DXANIMATIONSET pSet) override
    {
        if (!pSet || sets_.size() >= maxSets_ || std::find(sets_.begin(), sets_.end(), pSet) != sets_.end())
            return D3DERR_INVALIDCALL;
        pSet->AddRef();
        sets_.push_back(pSet);
        return D3D_OK;
    }
    UINT GetNumAnimationSets() override { return static_cast<UINT>(sets_.size()); }
    // Adds a reference that the caller must release. On a bad index the result is null.
    HRESULT GetAnimationSet(UINT index, LPD3DXANIMATIONSET* ppSet) override
    {
        if (!ppSet)
            return D3DERR_INVALIDCALL;
        *ppSet = nullptr;
        if (index >= sets_.size())
            return D3DERR_INVALIDCALL;
        *ppSet = sets_[index];
        (*ppSet)->AddRef();
        return D3D_OK;
    }
    HRESULT GetAnimationSetByName(LPCSTR pName, LPD3DXANIMATIONSET* ppSet) override
    {
        if (!ppSet || !pName)
            return D3DERR_INVALIDCALL;
        *ppSet = nullptr;
        for (ID3DXAnimationSet* s : sets_)
            if (std::string(s->GetName()) == pName)
            {
                *ppSet = s;
                s->AddRef();
                return D3D_OK;
            }
        return D3DERR_NOTFOUND;
    }

    // The clock moves first and events run before the tracks, so a speed change that falls due in
    // this step scales the whole dt. Disabled tracks hold their position. A dt of zero still
    // rewrites the matrices, which applies a changed weight or position at once.
    HRESULT AdvanceTime(double dt, LPD3DXANIMATIONCALLBACKHANDLER) override
    {
        if (!Finite(dt))
            return D3DERR_INVALIDCALL;
        time_ += dt;
        RunEvents();
        for (Track& t : tracks_)
            if (t.enable)
                t.position += dt * t.speed;
        WriteOutputs();
        return D3D_OK;
    }
    HRESULT ResetTime() override
    {
        // Shifts events with the clock so each keeps its distance from now: at time 10, an event
        // due at 12 moves to 2, and one begun at 8 moves to -2 with its progress unchanged. Track
        // positions are not reset.
        for (Event& e : events_)
            e.start -= time_;
        time_ = 0.0;
        return D3D_OK;
    }
    double GetTime() override { return time_; }

    // Null detaches the set. The track's position, speed, weight and enable state carry over to
    // the new set.
    HRESULT SetTrackAnimationSet(UINT track, LPD3DXANIMATIONSET pSet) override
    {
        if (track >= tracks_.size())
            return D3DERR_INVALIDCALL;
        // Bindings are kept by set address: only the registered sets stay alive.
        if (pSet && std::find(sets_.begin(), sets_.end(), pSet) == sets_.end())
            bindings_.clear();
        // Taken before the old set is released, so assigning the set the track already holds can't
        // drop its last reference.
        if (pSet)
            pSet->AddRef();
        if (tracks_[track].set)
            tracks_[track].set->Release();
        tracks_[track].set = pSet;
        return D3D_OK;
    }
    HRESULT GetTrackAnimationSet(UINT track, LPD3DXANIMATIONSET* ppSet) override
    {
        if (!ppSet)
            return D3DERR_INVALIDCALL;
        *ppSet = nullptr;
        if (track >= tracks_.size())
            return D3DERR_INVALIDCALL;
        *ppSet = tracks_[track].set;
        if (*ppSet)
            (*ppSet)->AddRef();
        return D3D_OK;
    }
    HRESULT SetTrackSpeed(UINT track, FLOAT v) override { return SetField(track, &Track::speed, v); }
    HRESULT SetTrackWeight(UINT track, FLOAT v) override { return SetField(track, &Track::weight, v); }
    HRESULT SetTrackPosition(UINT track, double v) override
    {
        if (track >= tracks_.size() || !Finite(v))
            return D3DERR_INVALIDCALL;
        tracks_[track].position = v;
        return D3D_OK;
    }
    HRESULT SetTrackEnable(UINT track, BOOL v) override
    {
        if (track >= tracks_.size())
            return D3DERR_INVALIDCALL;
        tracks_[track].enable = v != FALSE;
        return D3D_OK;
    }
    HRESULT GetTrackDesc(UINT track, D3DXTRACK_DESC* pDesc) override
    {
        if (track >= tracks_.size() || !pDesc)
            return D3DERR_INVALIDCALL;
        // The priority reported is fixed; blending goes by weight alone. The position is the
        // unwrapped one.
        const Track& t = tracks_[track];
        *pDesc = D3DXTRACK_DESC{D3DXPRIORITY_LOW, t.weight, t.speed, t.position, t.enable ? TRUE : FALSE};
        return D3D_OK;
    }

    D3DXEVENTHANDLE KeyTrackSpeed(UINT track, FLOAT v, double start, double duration,
                                  D3DXTRANSITION_TYPE transition) override
    {
        return Key(track, EVENT_Speed, v, false, start, duration, transition);
    }
    D3DXEVENTHANDLE KeyTrackWeight(UINT track, FLOAT v, double start, double duration,
                                   D3DXTRANSITION_TYPE transition) override
    {
        return Key(track, EVENT_Weight, v, false, start, duration, transition);
    }
    D3DXEVENTHANDLE KeyTrackEnable(UINT track, BOOL v, double start) override
    {
        return Key(track, EVENT_Enable, 0.0f, v != FALSE, start, 0.0, D3DXTRANSITION_LINEAR);
    }
    // Ramps in progress stop where they are: the track keeps the value last written.
    HRESULT UnkeyAllTrackEvents(UINT track) override
    {
        if (track >= tracks_.size())
            return D3DERR_INVALIDCALL;
        events_.erase(std::remove_if(events_.begin(), events_.end(), [&](const Event& e) { return e.track == track; }),
                      events_.end());
        return D3D_OK;
    }

    // The clone writes to the same matrices as this controller, so whichever advances last decides
    // their contents. Limits too small for the registered outputs or sets fail, whereas surplus
    // tracks and events are dropped.
    HRESULT CloneAnimationController(UINT outputs, UINT sets, UINT tracks, UINT events,
                                     LPD3DXANIMATIONCONTROLLER* ppClone) override
    {
        if (!ppClone)
            return D3DERR_INVALIDCALL;
        *ppClone = nullptr;
        if (outputs < outputs_.size() || sets < sets_.size() || tracks == 0)
            return D3DERR_INVALIDCALL;
        Controller* c = new (std::nothrow) Controller(outputs, sets, tracks, events);
        if (!c)
            return E_OUTOFMEMORY;
        c->outputs_ = outputs_;
        for (ID3DXAnimationSet* s : sets_)
        {
            s->AddRef();
            c->sets_.push_back(s);
        }
        for (size_t i = 0; i < c->tracks_.size() && i < tracks_.size(); ++i)
        {
            // The plain copy duplicates the pointer without a reference, and the clone's
            // destructor will release it, hence the AddRef below.
            c->tracks_[i] = tracks_[i];
            if (c->tracks_[i].set)
                c->tracks_[i].set->AddRef();
        }
        // RunEvents indexes tracks_ by the event's track without a check, so events for tracks the
        // clone lacks must not be copied.
        for (const Event& e : events_)
            if (e.track < tracks && c->events_.size() < events)
                c->events_.push_back(e);
        c->time_ = time_;
        c->nextHandle_ = nextHandle_;
        *ppClone = c;
        return D3D_OK;
    }

    // Does nothing until a set has been registered.
    void SetDefaultTrack()
    {
        if (!sets_.empty() && !tracks_.empty())
        {
            SetTrackAnimationSet(0, sets_[0]);
            tracks_[0].enable = true;
        }
    }

private:
    HRESULT SetField(UINT track, float Track::*field, float v)
    {
        if (track >= tracks_.size() || !Finite(v))
            return D3DERR_INVALIDCALL;
        tracks_[track].*field = v;
        return D3D_OK;
    }

    // Returns 0 when the event is refused: unknown track, full queue, or a value that is not
    // finite or a negative duration. Finished events leave the queue and free their place.
    D3DXEVENTHANDLE Key(UINT track, EventKind kind, float target, bool enable, double start, double duration,
                        D3DXTRANSITION_TYPE transition)
    {
        if (track >= tracks_.size() || events_.size() >= maxEvents_ || !Finite(target) || !Finite(start) ||
            !Finite(duration) || duration < 0.0)
            return 0;
        const D3DXEVENTHANDLE handle = nextHandle_++;
        // Skips 0 when the counter wraps, since 0 reports failure.
        if (nextHandle_ == 0)
            nextHandle_ = 1;
        events_.push_back(Event{handle, track, kind, start, duration, target, enable, transition, false, 0.0f});
        return handle;
    }

    // Applies every event whose start has been reached, in the order they were keyed, so when two
    // change the same value in one step the later-keyed one wins.
    void RunEvents()
    {
        for (size_t i = 0; i < events_.size();)
        {
            Event& e = events_[i];
            if (time_ < e.start)
            {
                ++i;
                continue;
            }
            Track& t = tracks_[e.track];
            bool done = true;
            if (e.kind == EVENT_Enable)
                t.enable = e.enable;
            else
            {
                float& value = e.kind == EVENT_Speed ? t.speed : t.weight;
                if (!e.running)
                {
                    // The starting value is read when the ramp begins, not when it was keyed, so a
                    // chained ramp continues from what the earlier one left.
                    e.running = true;
                    e.from = value;
                }
                // For start 2, duration 4 and time 3, s = 0.25. A zero duration gives 1, so the
                // target is set in one step.
                double s = e.duration > 0.0 ? (time_ - e.start) / e.duration : 1.0;
                done = s >= 1.0;
                // A long step can overshoot the end; clamping makes the last write land on the
                // target.
                s = std::min(1.0, std::max(0.0, s));
                // Smoothstep: 0.25 becomes 0.0625 * 2.5 = 0.15625, so a weight going from 1 to 0
                // is 0.84375 there instead of the linear 0.75.
                if (e.transition == D3DXTRANSITION_EASEINEASEOUT)
                    s = s * s * (3.0 - 2.0 * s);
                value = static_cast<float>(e.from + (e.target - e.from) * s);
            }
            // Erasing moves the next event into slot i, so i advances only when this one stays.
            if (done)
                events_.erase(events_.begin() + static_cast<std::ptrdiff_t>(i));
            else
                ++i;
        }
    }

    // For each set and output, the set's animation of it or -1.
    size_t Binding(ID3DXAnimationSet* set)
    {
        for (size_t i = 0; i < bindings_.size(); ++i)
            if (bindings_[i].first == set)
                return i;
        std::vector<int> map(outputs_.size(), -1);
        for (size_t o = 0; o < outputs_.size(); ++o)
        {
            UINT index;
            if (SUCCEEDED(set->GetAnimationIndexByName(outputs_[o].name.c_str(), &index)))
                map[o] = static_cast<int>(index);
        }
        bindings_.emplace_back(set, std::move(map));
        return bindings_.size() - 1;
    }

    // Collects the contributing tracks once, then blends every output over them. Each matrix is
    // rewritten on each call, including those no track animates.
    void WriteOutputs()
    {
        struct Active
        {
            ID3DXAnimationSet* set;
            size_t binding;
            double position;
            float weight;
        };
        Active active[8];
        size_t count = 0;
        // Zero and negative weights are left out, so the total is positive whenever something
        // contributes. Up to eight tracks take part, lowest index first.
        for (Track& t : tracks_)
            if (t.enable && t.set && t.weight > 0.0f && count < 8)
                active[count++] = Active{t.set, Binding(t.set), t.set->GetPeriodicPosition(t.position), t.weight};

        for (size_t o = 0; o < outputs_.size(); ++o)
        {
            const Output& out = outputs_[o];
            D3DXVECTOR3 scale(0, 0, 0), translation(0, 0, 0);
            D3DXQUATERNION rotation = out.restRotation;
            float total = 0.0f;
            for (size_t k = 0; k < count; ++k)
            {
                const int anim = bindings_[active[k].binding].second[o];
                if (anim < 0)
                    continue;
                // Starts from the rest pose because GetSRT leaves channels without keys alone; a
                // rotation-only animation keeps the frame's own offset and size.
                D3DXVECTOR3 s = out.restScale, t = out.restTranslation;
                D3DXQUATERNION r = out.restRotation;
                active[k].set->GetSRT(active[k].position, static_cast<UINT>(anim), &s, &r, &t);
                const float w = active[k].weight;
                // Sums only tracks that animate this output, so weights need not add up to one:
                // weights 1 and 3 count as 1/4 and 3/4, and a lone track at 0.2 applies in full.
                total += w;
                scale += s * w;
                translation += t * w;
                // Holds for the first contributor, whose rotation is taken whole.
                if (total == w)
                    rotation = r;
                else
                {
                    // q and -q are the same rotation; flipping the sign makes the blend take the
                    // shorter way round.
                    if (D3DXQuaternionDot(&rotation, &r) < 0.0f)
                        r = -r;
                    // Running average: with weights 1, 1 and 2 the second rotation is mixed in at
                    // 1/2 and the third at 2/4, so each ends up with about its share of the total.
                    D3DXQuaternionSlerp(&rotation, &rotation, &r, w / total);
                }
            }
            // No active track animates this output, so it goes back to its rest pose and does not
            // keep the last animated one.
            if (total <= 0.0f)
            {
                scale = out.restScale;
                translation = out.restTranslation;
                rotation = out.restRotation;
            }
            else
            {
                scale /= total;
                translation /= total;
            }
            D3DXQuaternionNormalize(&rotation, &rotation);
            D3DXMATRIX ms, mr;
            D3DXMatrixScaling(&ms, scale.x, scale.y, scale.z);
            D3DXMatrixRotationQuaternion(&mr, &rotation);
            // Scale first, then rotation, in row-vector order. The product overwrites the whole
            // matrix, so the translation must be written into its fourth row afterwards.
            D3DXMatrixMultiply(out.matrix, &ms, &mr);
            out.matrix->_41 = translation.x;
            out.matrix->_42 = translation.y;
            out.matrix->_43 = translation.z;
        }
    }

    UINT maxOutputs_, maxSets_, maxEvents_;
    std::vector<Output> outputs_;
    std::vector<ID3DXAnimationSet*> sets_;
    std::vector<Track> tracks_;
    std::vector<Event> events_;
    // Keyed by set address without holding a reference. The vector runs parallel to outputs_.
    std::vector<std::pair<ID3DXAnimationSet*, std::vector<int>>> bindings_;
    double time_ = 0.0;
    D3DXEVENTHANDLE nextHandle_ = 1;
};

} // namespace

// The caller owns the one reference the new set starts with. The set is empty until keys are
// added.
HRESULT D3DXCreateKeyframedAnimationSet(LPCSTR pName, double TicksPerSecond, LPD3DXANIMATIONSET* ppSet)
{
    if (!ppSet)
        return D3DERR_INVALIDCALL;
    *ppSet = new (std::nothrow) KeyframedSet(pName, TicksPerSecond);
    return *ppSet ? D3D_OK : E_OUTOFMEMORY;
}

// Adds one animation for the named output, copying the keys, so the caller's arrays may go
// afterwards. Any channel may be null or empty.
HRESULT D3DXKeyframedAnimationSetAdd(LPD3DXANIMATIONSET pSet, LPCSTR pOutputName, const D3DXKEY_VECTOR3* pScaleKeys,
                                     UINT NumScaleKeys, const D3DXKEY_QUATERNION* pRotationKeys, UINT NumRotationKeys,
                                     const D3DXKEY_VECTOR3* pTranslationKeys, UINT NumTranslationKeys)
{
    // Gives null for a null pointer and for any other implementation of the interface, so both are
    // refused.
    auto* set = dynamic_cast<KeyframedSet*>(pSet);
    if (!set || !pOutputName)
        return D3DERR_INVALIDCALL;
    KeyframedSet::Animation a;
    a.output = pOutputName;
    a.scale = SortedKeys(pScaleKeys, NumScaleKeys);
    a.rotation = SortedKeys(pRotationKeys, NumRotationKeys);
    a.translation = SortedKeys(pTranslationKeys, NumTranslationKeys);
    for (D3DXKEY_QUATERNION& k : a.rotation)
    {
        // A key that is no rotation at all keeps the frame still rather than collapse it.
        const float length = D3DXQuaternionLength(&k.Value);
        // Interpolation and the sign test in WriteOutputs expect unit quaternions. The length test
        // also keeps the normalisation from dividing by nearly zero.
        if (Finite(length) && length > 1e-6f)
            D3DXQuaternionNormalize(&k.Value, &k.Value);
        else
            D3DXQuaternionIdentity(&k.Value);
    }
    set->Add(std::move(a));
    return D3D_OK;
}

// The limits are fixed for the controller's life; CloneAnimationController is the way to get
// larger ones. At least one track is required.
HRESULT D3DXCreateAnimationController(UINT MaxNumAnimationOutputs, UINT MaxNumAnimationSets, UINT MaxNumTracks,
                                      UINT MaxNumEvents, LPD3DXANIMATIONCONTROLLER* ppController)
{
    if (!ppController)
        return D3DERR_INVALIDCALL;
    *ppController = nullptr;
    if (MaxNumTracks == 0)
        return D3DERR_INVALIDCALL;
    auto* c = new (std::nothrow) Controller(MaxNumAnimationOutputs, MaxNumAnimationSets, MaxNumTracks, MaxNumEvents);
    if (!c)
        return E_OUTOFMEMORY;
    *ppController = c;
    return D3D_OK;
}

namespace ivd3dx
{
// The loader's default: the first set on track 0, enabled.
void SetDefaultTrack(ID3DXAnimationController* pController)
{
    if (auto* c = dynamic_cast<Controller*>(pController))
        c->SetDefaultTrack();
}
} // namespace ivd3dx
