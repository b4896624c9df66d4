#pragma once

// The report model: the report, its pages, bands and groups (their levels
// and variables are in values/kelvar.h). One include for users of the whole
// model; each family of classes has a header of its own.

#include "engine/kelrep_band.h"
#include "engine/kelrep_group.h"
#include "engine/kelrep_page.h"
#include "engine/kelrep_report.h"
#include "engine/kelrep_types.h"
