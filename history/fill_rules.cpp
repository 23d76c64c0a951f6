// The merger's opt-in fill settings: series rules and the maximum fill age.
#include "quil/lumvar_element_merger.h"

#include <cmath>
#include <memory>
#include <utility>

#include "fill_settings.h"
#include "refresh_log.h"

namespace QUIL::DataProvider::Instrument {
namespace {

bool IsSeriesRule(Tools::TypeNull rule) {
    switch (rule) {
        case Tools::NullBlank:
        case Tools::NullZero:
        case Tools::NullNA:
        case Tools::NullNoData:
        case Tools::NullPreviousValue:
        case Tools::NullNextValue:
            return true;
        case Tools::NullCommonDatesOnly:  // a rule of the whole merge
            break;
    }
    return false;
}

bool IsMarker(Tools::TypeNull rule) {
    return rule == Tools::NullBlank || rule == Tools::NullZero || rule == Tools::NullNA ||
           rule == Tools::NullNoData;
}

// The settings after change, made on a copy so that copies of the merger and a failure keep the old ones.
// Settings left with nothing in them are dropped, which gives back the merger's plain behaviour.
template <typename Change>
void ChangeSettings(std::shared_ptr<const CFillSettings>& settings, Change change) {
    auto changed = std::make_shared<CFillSettings>(settings ? *settings : CFillSettings{});
    change(*changed);
    if (changed->IsEmpty()) {
        settings.reset();
    } else {
        settings = std::move(changed);
    }
}

// The merger's copy of a calendar name, freed when the last setting holding it goes.
std::shared_ptr<OLECHAR> CopyCalendarName(BSTR calendar) {
    if (calendar == nullptr) {
        return nullptr;
    }
    BSTR copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(calendar), SysStringByteLen(calendar));
    if (copy == nullptr) {
        throw VariantError(E_OUTOFMEMORY);
    }
    return std::shared_ptr<OLECHAR>(copy, SysFreeString);  // frees copy if this throws
}

}  // namespace

HRESULT CLumvarElementMerger::SetSeriesFillRule(int id, Tools::TypeNull rule) {
    if (id < 0 || !IsSeriesRule(rule)) {
        return E_INVALIDARG;
    }
    ChangeSettings(m_fillSettings, [&](CFillSettings& settings) {
        settings.seriesRules[static_cast<std::uint32_t>(id)] = rule;
    });
    ForgetRefreshLog(*m_refreshLog);  // the rows the last merge filled may change
    return S_OK;
}

HRESULT CLumvarElementMerger::ClearSeriesFillRule(int id) {
    if (id < 0 || !m_fillSettings || m_fillSettings->seriesRules.count(static_cast<std::uint32_t>(id)) == 0) {
        return S_FALSE;
    }
    ChangeSettings(m_fillSettings, [&](CFillSettings& settings) {
        settings.seriesRules.erase(static_cast<std::uint32_t>(id));
    });
    ForgetRefreshLog(*m_refreshLog);  // the rows the last merge filled may change
    return S_OK;
}

HRESULT CLumvarElementMerger::GetSeriesFillRule(int id, Tools::TypeNull& rule) const {
    if (id >= 0 && m_fillSettings) {
        const auto own = m_fillSettings->seriesRules.find(static_cast<std::uint32_t>(id));
        if (own != m_fillSettings->seriesRules.end()) {
            rule = own->second;
            return S_OK;
        }
    }
    rule = m_typeNull;
    return S_FALSE;
}

HRESULT CLumvarElementMerger::SetMaxFillAge(double days, Tools::TypeNull beyond) {
    if (!std::isfinite(days) || days < 0 || !IsMarker(beyond)) {
        return E_INVALIDARG;
    }
    CFillAge age;
    age.unit = CFillAge::Unit::Days;
    age.limit = days;
    age.beyond = beyond;
    ChangeSettings(m_fillSettings, [&](CFillSettings& settings) { settings.age = std::move(age); });
    ForgetRefreshLog(*m_refreshLog);  // the rows the last merge filled may change
    return S_OK;
}

HRESULT CLumvarElementMerger::SetMaxFillAgeInBusinessDays(int businessDays, Tools::TypeNull beyond,
                                                          BSTR calendar, IVQXHoliday* holidays) {
    if (businessDays < 0 || !IsMarker(beyond)) {
        return E_INVALIDARG;
    }
    if (holidays == nullptr) {
        return E_POINTER;
    }
    CFillAge age;
    age.unit = CFillAge::Unit::BusinessDays;
    age.limit = businessDays;
    age.beyond = beyond;
    age.holidays = holidays;
    age.calendar = CopyCalendarName(calendar);
    ChangeSettings(m_fillSettings, [&](CFillSettings& settings) { settings.age = std::move(age); });
    ForgetRefreshLog(*m_refreshLog);  // the rows the last merge filled may change
    return S_OK;
}

void CLumvarElementMerger::ClearMaxFillAge() {
    if (m_fillSettings && m_fillSettings->age) {
        ChangeSettings(m_fillSettings, [](CFillSettings& settings) { settings.age.reset(); });
        ForgetRefreshLog(*m_refreshLog);  // the rows the last merge filled may change
    }
}

}  // namespace QUIL::DataProvider::Instrument
