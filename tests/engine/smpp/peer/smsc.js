// An SMSC on a loopback port for the end-to-end test of the SMPP session.
//
//   node smsc.js <system_id> <password> [<lifetime seconds>]
//
// Prints "LISTENING <port>", then one line per event: "BIND", "BIND_REFUSED", "SUBMIT", "UNBIND",
// "DELIVER_RESP" or "CLOSED", followed by tab-separated key=value fields whose values are
// URI-encoded. A bind with another system_id or password is refused with ESME_RINVPASWD.
//
// A line "DELIVER\t<source_addr>\t<esm_class>\t<text>" on standard input (the fields
// URI-encoded) sends a deliver_sm to the session last bound as a receiver; its answer is reported
// as DELIVER_RESP. A line "DROP" closes that session's connection. The process ends when its
// standard input closes, or after its lifetime (a minute unless given) at the latest.
'use strict';

const smpp = require('smpp');

const [systemId, password, lifetime = '60'] = process.argv.slice(2);
let submitted = 0;
let receiver = null;

function report(event, pdu, keys) {
    const fields = keys.map((key) => `${key}=${encodeURIComponent(String(pdu[key]))}`);
    process.stdout.write([event, ...fields].join('\t') + '\n');
}

const server = smpp.createServer((session) => {
    const bind = (pdu) => {
        const keys = ['command_id', 'sequence_number', 'system_id', 'password', 'system_type',
            'interface_version', 'addr_ton', 'addr_npi', 'address_range'];
        if (pdu.system_id === systemId && pdu.password === password) {
            report('BIND', pdu, keys);
            session.send(pdu.response());
        } else {
            report('BIND_REFUSED', pdu, keys);
            session.send(pdu.response({command_status: smpp.ESME_RINVPASWD}));
        }
    };
    session.on('bind_transmitter', bind);
    session.on('bind_transceiver', bind);
    session.on('bind_receiver', (pdu) => {
        receiver = session;
        bind(pdu);
    });
    session.on('submit_sm', (pdu) => {
        submitted += 1;
        const fields = Object.assign({}, pdu, {message: pdu.short_message.message});
        report('SUBMIT', fields, ['sequence_number', 'service_type', 'source_addr_ton',
            'source_addr_npi', 'source_addr', 'dest_addr_ton', 'dest_addr_npi',
            'destination_addr', 'esm_class', 'protocol_id', 'priority_flag',
            'schedule_delivery_time', 'validity_period', 'registered_delivery',
            'replace_if_present_flag', 'data_coding', 'sm_default_msg_id', 'message']);
        session.send(pdu.response({message_id: `msg-${submitted}`}));
    });
    session.on('enquire_link', (pdu) => session.send(pdu.response()));
    session.on('unbind', (pdu) => {
        report('UNBIND', pdu, ['sequence_number']);
        session.send(pdu.response());
    });
    session.on('close', () => process.stdout.write('CLOSED\n'));
    session.on('error', (error) => process.stdout.write(`ERROR\tmessage=${encodeURIComponent(error.message)}\n`));
});

server.listen(0, '127.0.0.1', () => {
    process.stdout.write(`LISTENING ${server.address().port}\n`);
});

function command(line) {
    const [name, sourceAddr, esmClass, text] = line.split('\t').map(decodeURIComponent);
    if (name === 'DROP' && receiver !== null) {
        receiver.destroy();
        receiver = null;
        return;
    }
    if (name !== 'DELIVER' || receiver === null) {
        process.stdout.write(`ERROR\tmessage=${encodeURIComponent('cannot ' + line)}\n`);
        return;
    }
    receiver.deliver_sm({source_addr: sourceAddr, destination_addr: '5550000',
        esm_class: Number(esmClass), short_message: text},
        (pdu) => report('DELIVER_RESP', pdu, ['sequence_number', 'command_status']));
}

process.stdin.setEncoding('utf8');
let input = '';
process.stdin.on('data', (chunk) => {
    input += chunk;
    for (let end; (end = input.indexOf('\n')) >= 0; input = input.slice(end + 1)) {
        command(input.slice(0, end));
    }
});
process.stdin.on('end', () => process.exit(0));
setTimeout(() => process.exit(3), Number(lifetime) * 1000).unref();
