-- The local service's own accounts, sessions and refresh tokens. Only the service's
-- connection role reads them; request roles have no access.

create schema if not exists local_auth;
revoke all on schema local_auth from public;

create table if not exists local_auth.users (
  id uuid primary key default gen_random_uuid(),
  email text not null unique,
  password_hash text not null,
  email_confirmed_at timestamptz,
  confirmation_token_hash text unique,
  confirmation_sent_at timestamptz,
  last_sign_in_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists local_auth.sessions (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references local_auth.users (id) on delete cascade,
  created_at timestamptz not null default now()
);

-- Tokens are stored as SHA-256 digests; a used token stays, revoked, to detect reuse.
create table if not exists local_auth.refresh_tokens (
  token_hash text primary key,
  session_id uuid not null references local_auth.sessions (id) on delete cascade,
  revoked boolean not null default false,
  created_at timestamptz not null default now()
);
create index if not exists refresh_tokens_session on local_auth.refresh_tokens (session_id);
-- When the token was renewed, and the answer of that renewal sealed with a key derived
-- from the token: a retry within a few seconds gets the same pair.
alter table local_auth.refresh_tokens add column if not exists revoked_at timestamptz;
alter table local_auth.refresh_tokens add column if not exists successor text;

-- The service switches to the request roles; a connection role that is not a superuser
-- must be a member of them.
do $$
begin
  if not (select rolsuper from pg_roles where rolname = current_user) then
    execute format('grant anon, authenticated to %I', current_user);
  end if;
end
$$;

-- The confirmation links of sign-ups not confirmed yet, one per sign-up, each with the
-- password that sign-up asked for: following a link confirms the address with that
-- password, so a stranger's earlier sign-up cannot choose the owner's password.
create table if not exists local_auth.signup_links (
  token_hash text primary key,
  user_id uuid not null references local_auth.users (id) on delete cascade,
  password_hash text not null,
  sent_at timestamptz not null default now()
);
create index if not exists signup_links_user on local_auth.signup_links (user_id);
