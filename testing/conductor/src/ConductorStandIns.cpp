#include <vltesting_conductor/ConductorStandIns.h>

#include <array>
#include <map>
#include <mutex>
#include <utility>

namespace vltest {
namespace {

using namespace cc_table;

constexpr int kMaxSteps = 128;
constexpr int kMaxRows = 128;

struct State {
    std::mutex lock;
    std::vector<std::string> log;
    std::set<std::string> exists;
    std::map<std::string, int> deliveries;
    std::vector<int> filledStart, filledStop, filledClear, filledRows;
    bool filledProbe = false;
    bool active = false;
};

State& S() {
    static auto* state = new State;  // never destroyed
    return *state;
}

void Record(std::string line) { S().log.push_back(std::move(line)); }

template <int I>
void StartStandIn() {
    std::lock_guard<std::mutex> guard(S().lock);
    const std::string facade = ConductorStandIns::FacadeOf(StartPlacesForTesting()[I].place);
    if (S().exists.insert(facade).second) Record("create " + facade);
}

template <int I>
void StopStandIn() {
    std::lock_guard<std::mutex> guard(S().lock);
    const std::string place = StopPlacesForTesting()[I].place;
    if (place == "TIMUninit" || place == "TIM_IPC_Manager::Uninit") {
        Record("destroy " + place);
        return;
    }
    const std::string facade = ConductorStandIns::FacadeOf(place);
    if (!S().exists.count(facade)) return;
    Record("destroy " + place);
    // A facade with two or four implementations is gone after its last one.
    bool later = false;
    for (size_t j = I + 1; j < StopPlacesForTesting().size(); ++j)
        later |= ConductorStandIns::FacadeOf(StopPlacesForTesting()[j].place) == facade;
    if (!later) S().exists.erase(facade);
}

template <int I>
void ClearStandIn() {
    std::lock_guard<std::mutex> guard(S().lock);
    const std::string place = ClearOnClosePlacesForTesting()[I].place;
    if (S().exists.count(ConductorStandIns::FacadeOf(place))) Record("clear " + place);
}

// Probes only while the server-time object exists.
void ProbeStandIn() {
    std::lock_guard<std::mutex> guard(S().lock);
    const std::string place = ServerTimeProbePlaceForTesting().place;
    if (S().exists.count(ConductorStandIns::FacadeOf(place))) Record("probe " + place);
}

// Applies the row's style; true when the reply is passed on.
bool Deliver(int row, const std::string& detail) {
    std::lock_guard<std::mutex> guard(S().lock);
    const BindPlace& place = BindPlacesForTesting()[row];
    const std::string facade = ConductorStandIns::FacadeOf(place.place);
    if (place.style == Style::Ensure && S().exists.insert(facade).second)
        Record("create " + facade);
    if (place.style == Style::Present && !S().exists.count(facade)) return false;
    Record(std::string(place.place) + " " + detail);
    ++S().deliveries[place.place];
    return true;
}

std::string Body(const char* body, std::uint32_t length) {
    return body ? std::string(body, length) : std::string("(null)");
}

template <int I>
void AnswerStandIn(std::uint32_t session, int error, const char* body, std::uint32_t length) {
    Deliver(I, "s=" + std::to_string(session) + " e=" + std::to_string(error) + " " +
                   Body(body, length));
}
template <int I>
void BinAnswerStandIn(std::uint32_t session, int result, std::uint64_t id, const char* body,
                      std::uint32_t length) {
    Deliver(I, "s=" + std::to_string(session) + " r=" + std::to_string(result) +
                   " id=" + std::to_string(id) + " " + Body(body, length));
}
template <int I>
void PushStandIn(const char* body, std::uint32_t length) {
    Deliver(I, Body(body, length));
}
template <int I>
void BinPushStandIn(std::uint64_t id, const char* body, std::uint32_t length) {
    Deliver(I, "id=" + std::to_string(id) + " " + Body(body, length));
}

template <std::size_t... I>
constexpr auto StepFns(std::index_sequence<I...>, int which) {
    using Fn = void (*)();
    if (which == 0) return std::array<Fn, sizeof...(I)>{&StartStandIn<int(I)>...};
    if (which == 1) return std::array<Fn, sizeof...(I)>{&StopStandIn<int(I)>...};
    return std::array<Fn, sizeof...(I)>{&ClearStandIn<int(I)>...};
}

template <std::size_t... I>
auto RowHandlers(std::index_sequence<I...>) {
    return std::array<Handler, sizeof...(I)>{
        Handler{&AnswerStandIn<int(I)>, &BinAnswerStandIn<int(I)>, &PushStandIn<int(I)>,
                &BinPushStandIn<int(I)>}...};
}

void Fill(std::span<StepPlace> places, int which, std::vector<int>& filled) {
    static const auto starts = StepFns(std::make_index_sequence<kMaxSteps>{}, 0);
    static const auto stops = StepFns(std::make_index_sequence<kMaxSteps>{}, 1);
    static const auto clears = StepFns(std::make_index_sequence<kMaxSteps>{}, 2);
    const auto& fns = which == 0 ? starts : which == 1 ? stops : clears;
    for (size_t i = 0; i < places.size() && i < fns.size(); ++i) {
        if (places[i].fn) continue;
        places[i].fn = fns[i];
        filled.push_back(int(i));
    }
}

}  // namespace

ConductorStandIns::ConductorStandIns() {
    State& s = S();
    s.active = true;
    Fill(StartPlacesForTesting(), 0, s.filledStart);
    Fill(StopPlacesForTesting(), 1, s.filledStop);
    Fill(ClearOnClosePlacesForTesting(), 2, s.filledClear);
    if (!ServerTimeProbePlaceForTesting().fn) {
        ServerTimeProbePlaceForTesting().fn = &ProbeStandIn;
        s.filledProbe = true;
    }
    static const auto handlers = RowHandlers(std::make_index_sequence<kMaxRows>{});
    auto rows = BindPlacesForTesting();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].handler.Empty()) continue;
        // One handler per place: the rows that name the same function get
        // the same pointer, as the real facade's would.
        size_t first = i;
        for (size_t j = 0; j < i; ++j)
            if (std::string(rows[j].place) == rows[i].place) {
                first = j;
                break;
            }
        const Handler& h = handlers[first];
        switch (rows[i].kind) {
        case Kind::Answer: rows[i].handler.answer = h.answer; break;
        case Kind::BinAnswer: rows[i].handler.binAnswer = h.binAnswer; break;
        case Kind::Push: rows[i].handler.push = h.push; break;
        case Kind::BinPush: rows[i].handler.binPush = h.binPush; break;
        }
        s.filledRows.push_back(int(i));
    }
}

ConductorStandIns::~ConductorStandIns() {
    State& s = S();
    for (int i : s.filledStart) StartPlacesForTesting()[i].fn = nullptr;
    for (int i : s.filledStop) StopPlacesForTesting()[i].fn = nullptr;
    for (int i : s.filledClear) ClearOnClosePlacesForTesting()[i].fn = nullptr;
    for (int i : s.filledRows) BindPlacesForTesting()[i].handler = Handler{};
    if (s.filledProbe) ServerTimeProbePlaceForTesting().fn = nullptr;
    std::lock_guard<std::mutex> guard(s.lock);
    s.filledStart.clear();
    s.filledStop.clear();
    s.filledClear.clear();
    s.filledRows.clear();
    s.filledProbe = false;
    s.log.clear();
    s.exists.clear();
    s.deliveries.clear();
    s.active = false;
}

std::vector<std::string> ConductorStandIns::Log() const {
    std::lock_guard<std::mutex> guard(S().lock);
    return S().log;
}

void ConductorStandIns::ClearLog() {
    std::lock_guard<std::mutex> guard(S().lock);
    S().log.clear();
}

bool ConductorStandIns::Exists(const std::string& facade) const {
    std::lock_guard<std::mutex> guard(S().lock);
    return S().exists.count(facade) != 0;
}

void ConductorStandIns::MarkCreated(const std::string& facade) {
    std::lock_guard<std::mutex> guard(S().lock);
    S().exists.insert(facade);
}

int ConductorStandIns::Deliveries(const std::string& place) const {
    std::lock_guard<std::mutex> guard(S().lock);
    const auto found = S().deliveries.find(place);
    return found == S().deliveries.end() ? 0 : found->second;
}

std::string ConductorStandIns::FacadeOf(const std::string& place) {
    const auto colon = place.find("::");
    return colon == std::string::npos ? place : place.substr(0, colon);
}

}  // namespace vltest
