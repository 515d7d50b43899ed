// The fifteen method bodies; each runs inside the frame of method_run.h.
#pragma once

#include "shell/items.h"

namespace qvr::module::methods {

// Commands that put a value or an index into place and send it.
void method_actualize_default_values(const Ctx&, BSTR, IHostItemEntry**, bool);
void post_edit_21(const Ctx&, BSTR, IHostItemEntry**, bool);
void post_edit_22(const Ctx&, BSTR, IHostItemEntry**, bool);
void post_edit_23(const Ctx&, BSTR, IHostItemEntry**, bool);
void post_edit_30(const Ctx&, BSTR, IHostItemEntry**, bool);
void reset_ccf(const Ctx&, BSTR, IHostItemEntry**, bool);
void method_set_burst_command_number(const Ctx&, BSTR, IHostItemEntry**, bool);
void method_set_burst_mode_select(const Ctx&, BSTR, IHostItemEntry**, bool);
void method_set_response_preambles(const Ctx&, BSTR, IHostItemEntry**, bool);

// Live value displays and their abort method.
void abort_dynamic(const Ctx&, BSTR, IHostItemEntry**, bool);
void press_meth(const Ctx&, BSTR, IHostItemEntry**, bool);
void temp_meth(const Ctx&, BSTR, IHostItemEntry**, bool);
void last_diag_meth(const Ctx&, BSTR, IHostItemEntry**, bool);

// Value entry.
void sim_value_meth(const Ctx&, BSTR, IHostItemEntry**, bool);
void xy_table_X_meth(const Ctx&, BSTR, IHostItemEntry**, bool);

}  // namespace qvr::module::methods
