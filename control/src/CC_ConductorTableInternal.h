#pragma once

#include <Conductor/CC_ConductorTable.h>

namespace cc_table {

std::span<StepPlace> StartPlaces();
std::span<StepPlace> StopPlaces();
std::span<StepPlace> ClearOnClosePlaces();
std::span<BindPlace> BindPlaces();
StepPlace& ServerTimeProbePlace();

}  // namespace cc_table
