'''A small stand-in for systemd's manager on a private bus, for the service
tests: just enough of LoadUnit, StartUnit, StopUnit and the unit and service
properties for the panel's service manager, and a switch that refuses start
and stop as polkit refuses an administrator without the right.

Parameters (JSON, dbusmock's --parameters):
  units:  {"name.service": "active" | "inactive", ...}
  denied: ""            every call is allowed
          "always"      start and stop fail with AccessDenied
          "interactive" start and stop fail with InteractiveAuthorizationRequired
                        unless the caller allowed interactive authorisation
'''

import dbus

from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'org.freedesktop.systemd1'
MAIN_OBJ = '/org/freedesktop/systemd1'
MAIN_IFACE = 'org.freedesktop.systemd1.Manager'
UNIT_IFACE = 'org.freedesktop.systemd1.Unit'
SERVICE_IFACE = 'org.freedesktop.systemd1.Service'
SYSTEM_BUS = True


def unit_path(name):
    '''systemd's object path for a unit: every byte but letters and digits as _xx.'''
    return MAIN_OBJ + '/unit/' + ''.join(c if c.isalnum() else '_%02x' % ord(c) for c in name)


def load(mock, parameters):
    mock.denied = str(parameters.get('denied', ''))
    mock.next_job = 1
    mock.AddProperties(MAIN_IFACE, {'Version': dbus.String('252-mock')})
    for name, state in parameters.get('units', {}).items():
        add_unit(mock, str(name), 'loaded', str(state))


def add_unit(mock, name, load_state, active_state):
    path = unit_path(name)
    if path in mockobject.objects:
        return path
    mock.AddObject(path, UNIT_IFACE, {
        'Id': dbus.String(name),
        'Description': dbus.String('Mock ' + name),
        'LoadState': dbus.String(load_state),
        'ActiveState': dbus.String(active_state),
        'SubState': dbus.String('running' if active_state == 'active' else 'dead'),
        'Job': dbus.Struct((dbus.UInt32(0), dbus.ObjectPath('/')), signature='uo'),
        'StateChangeTimestampMonotonic': dbus.UInt64(0),
        'RequiredBy': dbus.Array([], signature='s'),
        'BoundBy': dbus.Array([], signature='s'),
    }, [])
    mockobject.objects[path].AddProperties(SERVICE_IFACE, {
        'Result': dbus.String('success'),
        'ExecMainStatus': dbus.Int32(0),
        'TimeoutStartUSec': dbus.UInt64(90000000),
        'TimeoutStopUSec': dbus.UInt64(90000000),
        'MainPID': dbus.UInt32(4242 if active_state == 'active' else 0),
    })
    return path


def authorise(mock, message):
    if mock.denied == 'always':
        raise dbus.exceptions.DBusException('Access denied', name='org.freedesktop.DBus.Error.AccessDenied')
    if mock.denied == 'interactive' and not message.get_allow_interactive_authorization():
        raise dbus.exceptions.DBusException('Interactive authentication required.',
                                            name='org.freedesktop.DBus.Error.InteractiveAuthorizationRequired')


def set_state(name, active_state, main_pid):
    unit = mockobject.objects[unit_path(name)]
    unit.props[UNIT_IFACE]['ActiveState'] = dbus.String(active_state)
    unit.props[UNIT_IFACE]['SubState'] = dbus.String('running' if active_state == 'active' else 'dead')
    unit.props[SERVICE_IFACE]['MainPID'] = dbus.UInt32(main_pid)


def known(name):
    path = unit_path(name)
    if path not in mockobject.objects or \
            mockobject.objects[path].props[UNIT_IFACE]['LoadState'] == 'not-found':
        raise dbus.exceptions.DBusException('Unit %s not found.' % name, name='org.freedesktop.systemd1.NoSuchUnit')


def job(mock):
    mock.next_job += 1
    return dbus.ObjectPath(MAIN_OBJ + '/job/%d' % mock.next_job)


@dbus.service.method(MAIN_IFACE, in_signature='s', out_signature='o')
def LoadUnit(self, name):
    # As systemd does: an unknown name still loads, as "not-found".
    return dbus.ObjectPath(add_unit(self, str(name), 'not-found', 'inactive'))


@dbus.service.method(MAIN_IFACE, in_signature='s', out_signature='o')
def GetUnit(self, name):
    known(str(name))
    return dbus.ObjectPath(unit_path(str(name)))


@dbus.service.method(MAIN_IFACE, in_signature='ss', out_signature='o', message_keyword='message')
def StartUnit(self, name, _mode, message=None):
    known(str(name))
    authorise(self, message)
    set_state(str(name), 'active', 4242)
    return job(self)


@dbus.service.method(MAIN_IFACE, in_signature='ss', out_signature='o', message_keyword='message')
def StopUnit(self, name, _mode, message=None):
    known(str(name))
    authorise(self, message)
    set_state(str(name), 'inactive', 0)
    return job(self)


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def SetDenied(self, mode):
    self.denied = str(mode)
